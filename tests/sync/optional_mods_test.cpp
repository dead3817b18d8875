#include "sync/optional_mods.h"

#include <gtest/gtest.h>

namespace launcher::sync {
namespace {

AssemblyFile file(std::optional<std::string> path, std::string url) {
  AssemblyFile f;
  f.path = std::move(path);
  f.url = std::move(url);
  return f;
}

TEST(OptionalMods, Selection) {
  EXPECT_EQ(selected_mod_set({" Alpha ", "alpha", " "}), std::set<std::string>{"alpha"});
  EXPECT_EQ(normalize_selection({" B", "", "a"}), (std::vector<std::string>{"b", "a"}));
  AssemblyEntry alpha;
  alpha.id = "Alpha";
  AssemblyEntry beta;
  beta.id = "beta";
  const auto chosen = filter_selected_assemblies({alpha, beta}, selected_mod_set({"alpha"}));
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0].id, "Alpha");
}

TEST(OptionalMods, BuiltInGroup) {
  auto g = default_optional_mods_group();
  ASSERT_TRUE(g.ok());
  EXPECT_EQ(g->name, "optional-mods");
  EXPECT_EQ(g->scope, Scope::Game);
  EXPECT_EQ(g->root, "mods");
  EXPECT_TRUE(g->group.claims_removal);
  EXPECT_TRUE(g->group.managed.matches("mods/x/y.jar"));
  EXPECT_TRUE(g->group.preserve.empty());
}

TEST(OptionalMods, PlanningPathsAndPolicies) {
  AssemblyEntry e;
  e.id = " Alpha ";
  e.files = {file(std::nullopt, "http://h/shaders/pack.zip"), file("mods/x.jar", "http://h/x"),
             file("config/y.cfg", "http://h/y"),
             file(std::nullopt, "http://h/dir/"),  // no name: skipped silently
             file("mods/nourl.jar", " ")};
  e.files[1].sha256 = " ABCD ";
  e.files[1].size = 42;
  AssemblyFile seed_over_preserve = file("mods/seed.jar", "http://h/s");
  seed_over_preserve.seed = true;
  seed_over_preserve.mode = "preserve";
  AssemblyFile preserved = file("mods/kept.jar", "http://h/k");
  preserved.preserve = true;
  preserved.seed = true;
  e.files.push_back(seed_over_preserve);
  e.files.push_back(preserved);

  PlanMap plan;
  std::vector<std::string> lines;
  LogSink log = [&](const std::string& l) { lines.push_back(l); };
  ASSERT_TRUE(plan_optional_mod_files(plan, "/inst", {e}, {}, log).ok());
  auto get = [&](const char* path) -> const PlannedFile* {
    auto it = plan.find(PlanKey{Scope::Game, path});
    return it == plan.end() ? nullptr : &it->second;
  };
  ASSERT_NE(get("mods/pack.zip"), nullptr);
  ASSERT_NE(get("mods/x.jar"), nullptr);
  ASSERT_NE(get("mods/config/y.cfg"), nullptr);
  EXPECT_EQ(get("mods/x.jar")->source, "optional-mod:Alpha");
  EXPECT_EQ(get("mods/x.jar")->expected_sha256, "abcd");
  EXPECT_EQ(get("mods/x.jar")->expected_size, 42u);
  EXPECT_EQ(get("mods/x.jar")->root, "mods");
  EXPECT_TRUE(get("mods/x.jar")->in_managed_list);
  EXPECT_EQ(get("mods/x.jar")->destination, std::filesystem::path("/inst/mods/x.jar"));
  ASSERT_NE(get("mods/seed.jar"), nullptr);
  EXPECT_TRUE(get("mods/seed.jar")->install_once);
  EXPECT_EQ(get("mods/kept.jar"), nullptr);
  EXPECT_EQ(get("mods/nourl.jar"), nullptr);
  EXPECT_EQ(plan.size(), 4u);
}

TEST(OptionalMods, EntryModeAppliesToFilesWithoutTheirOwn) {
  AssemblyEntry e;
  e.id = "m";
  e.mode = "ignore";
  e.files = {file("a.jar", "u1"), file("b.jar", "u2")};
  e.files[1].mode = "managed";
  PlanMap plan;
  ASSERT_TRUE(plan_optional_mod_files(plan, "/inst", {e}, {}, {}).ok());
  ASSERT_EQ(plan.size(), 1u);
  EXPECT_EQ(plan.begin()->first.path, "mods/b.jar");
}

TEST(OptionalMods, HostilePathFailsThePass) {
  AssemblyEntry e;
  e.id = "m";
  e.files = {file("../x.jar", "u")};
  PlanMap plan;
  auto r = plan_optional_mod_files(plan, "/inst", {e}, {}, {});
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().message().find("выходит за пределы своей папки"), std::string::npos);
}

}  // namespace
}  // namespace launcher::sync
