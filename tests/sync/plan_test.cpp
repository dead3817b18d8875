#include "sync/plan.h"

#include <gtest/gtest.h>

#include "sync/optional_mods.h"

namespace launcher::sync {
namespace {

using nlohmann::json;

NamedGroup make_group(std::string name, Scope scope, GroupSettings settings,
                      std::optional<std::string> root = std::nullopt) {
  auto compiled = compile_group(settings);
  EXPECT_TRUE(compiled.ok());
  return NamedGroup{std::move(name), std::move(compiled).value(), std::move(root), scope};
}

std::vector<json> entries(const char* text) {
  return json::parse(text).get<std::vector<json>>();
}

struct Planner {
  PlanMap plan;
  SyncIndex index;
  std::vector<std::string> lines;
  LogSink log = [this](const std::string& line) { lines.push_back(line); };

  Status run(const NamedGroup& group, const char* list,
             const std::optional<std::string>& root = std::nullopt,
             const std::optional<PlayerCriteria>& criteria = std::nullopt,
             const InstancePathFn& instance_path = {}) {
    return sync_instance_files(plan, instance_path, "/base", entries(list), root, group, index,
                               criteria, log);
  }
  const PlannedFile* find(Scope scope, const std::string& path) const {
    const auto it = plan.find(PlanKey{scope, path});
    return it == plan.end() ? nullptr : &it->second;
  }
  bool logged(const std::string& part) const {
    for (const auto& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
};

TEST(SyncInstanceFiles, PlansEntriesWithTheirFields) {
  Planner p;
  SyncFileEntry prior;
  prior.scope = "assembly";
  prior.normalized_path = "mods/a.jar";
  prior.sha256 = "abc";
  prior.size = 10;
  prior.modified_unix_ms = 1234;
  prior.source = "base-assembly";
  p.index.emplace(PlanKey{Scope::Assembly, "mods/a.jar"}, prior);
  GroupSettings s;
  s.managed = {"mods"};
  s.install_once = {"config"};
  const NamedGroup g = make_group("base-assembly", Scope::Assembly, s);
  ASSERT_TRUE(p.run(g, R"([
      {"path": "/mods/a.jar", "url": " http://h/a ", "sha256": " ABC ", "size": 1048576},
      {"path": "./a/./b.jar", "url": "http://h/b", "size": -5},
      {"path": "config/x.cfg", "url": "http://h/c", "size": 3.5},
      {"path": "mods/seed.cfg", "url": "http://h/d"}
    ])")
                  .ok());
  ASSERT_EQ(p.plan.size(), 4u);

  const PlannedFile* a = p.find(Scope::Assembly, "mods/a.jar");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->url, "http://h/a");
  EXPECT_EQ(a->expected_sha256, "abc");
  EXPECT_EQ(a->expected_size, 1048576u);
  EXPECT_EQ(a->destination, std::filesystem::path("/base/mods/a.jar"));
  EXPECT_EQ(a->source, "base-assembly");
  EXPECT_TRUE(a->in_managed_list);
  EXPECT_FALSE(a->install_once);
  EXPECT_TRUE(a->had_prior);
  EXPECT_EQ(a->prior_modified_ms, 1234u);

  const PlannedFile* b = p.find(Scope::Assembly, "a/b.jar");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->expected_size, 0u);
  EXPECT_FALSE(b->in_managed_list);
  EXPECT_FALSE(b->had_prior);
  EXPECT_EQ(p.find(Scope::Assembly, "config/x.cfg")->expected_size, 0u);
  EXPECT_TRUE(p.find(Scope::Assembly, "config/x.cfg")->install_once);
}

TEST(SyncInstanceFiles, Classification) {
  GroupSettings s;
  s.include = {"mods", "config"};
  s.ignore = {"config/local"};
  s.preserve = {"options.txt"};
  s.install_once = {"mods/*.cfg"};
  s.managed = {"mods"};
  const NamedGroup g = make_group("server-build", Scope::Game, s);
  Planner p;
  ASSERT_TRUE(p.run(g, R"([
      {"path": "config/local/a", "url": "u1"},
      {"path": "options.txt", "url": "u2"},
      {"path": "saves/w", "url": "u3"},
      {"path": "mods/x.cfg", "url": "u4"},
      {"path": "mods/y.jar", "url": "u5"}
    ])")
                  .ok());
  EXPECT_EQ(p.plan.size(), 2u);
  EXPECT_TRUE(p.logged("(сохраняется): config/local/a <u1>"));
  EXPECT_TRUE(p.logged("(сохраняется): options.txt <u2>"));
  EXPECT_TRUE(p.logged("(не включён): saves/w <u3>"));
  const PlannedFile* seed = p.find(Scope::Game, "mods/x.cfg");
  ASSERT_NE(seed, nullptr);
  EXPECT_TRUE(seed->install_once);
  EXPECT_TRUE(seed->in_managed_list);
  EXPECT_FALSE(p.find(Scope::Game, "mods/y.jar")->install_once);
}

TEST(SyncInstanceFiles, RootStripping) {
  const NamedGroup g = make_group("server-build", Scope::Game, {}, "client/");
  Planner p;
  ASSERT_TRUE(p.run(g, R"([
      {"path": "client/", "url": "u1"},
      {"path": "client/mods/x.jar", "url": "u2"},
      {"path": "clientx/y.jar", "url": "u3"}
    ])",
                    std::string("client/"))
                  .ok());
  EXPECT_TRUE(p.logged("(пустой путь)"));
  EXPECT_NE(p.find(Scope::Game, "mods/x.jar"), nullptr);
  EXPECT_NE(p.find(Scope::Game, "clientx/y.jar"), nullptr);
  EXPECT_EQ(p.plan.size(), 2u);
}

TEST(SyncInstanceFiles, InstancePathFunctionIsApplied) {
  const NamedGroup g = make_group("server-build", Scope::Game, {});
  Planner p;
  auto strip_build = [](std::string_view path) {
    std::string s(path);
    if (s.starts_with("/builds/s1/")) s = s.substr(11);
    return s;
  };
  ASSERT_TRUE(p.run(g, R"([{"path": "/builds/s1/mods/a.jar", "url": "u"}])", std::nullopt,
                    std::nullopt, strip_build)
                  .ok());
  EXPECT_NE(p.find(Scope::Game, "mods/a.jar"), nullptr);
}

TEST(SyncInstanceFiles, FailuresStopThePass) {
  const NamedGroup g = make_group("base-assembly", Scope::Assembly, {});
  const std::pair<const char*, const char*> cases[] = {
      {R"([{"path": "a", "url": "u"}, "bare string"])", "не является объектом JSON"},
      {R"([{"url": "u"}])", "нет пути"},
      {R"([{"path": "  ", "url": "u"}])", "нет пути"},
      {R"([{"path": 5, "url": "u"}])", "нет пути"},
      {R"([{"path": "../x.jar", "url": "u"}])", "выходит за пределы своей папки"},
      {R"([{"path": "C:/x.jar", "url": "u"}])", "указывает на диск"},
      {R"([{"path": "mods/a.jar"}])", "У файла mods/a.jar нет адреса загрузки"},
      {R"([{"path": "mods/a.jar", "url": 5}])", "У файла mods/a.jar нет адреса загрузки"},
  };
  for (const auto& [list, part] : cases) {
    Planner p;
    auto r = p.run(g, list);
    ASSERT_FALSE(r.ok()) << list;
    EXPECT_NE(r.error().message().find(part), std::string::npos) << r.error().message();
  }
}

TEST(SyncInstanceFiles, DuplicatesMergeOrConflict) {
  const NamedGroup g = make_group("base-assembly", Scope::Assembly, {});
  Planner same;
  ASSERT_TRUE(same.run(g, R"([{"path": "\\mods\\a.jar", "url": "u", "sha256": "aa", "size": 1},
                               {"path": "mods/a.jar", "url": "u", "sha256": "AA", "size": 1}])")
                  .ok());
  EXPECT_EQ(same.plan.size(), 1u);
  EXPECT_TRUE(same.logged("повтор файла assembly mods/a.jar"));

  Planner differ;
  auto r = differ.run(g, R"([{"path": "mods/a.jar", "url": "u", "sha256": "aa"},
                             {"path": "mods/a.jar", "url": "u", "sha256": "bb"}])");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().message().find("файл assembly mods/a.jar"), std::string::npos);
}

TEST(SyncInstanceFiles, BuildAndOptionalModMergeOnlyWhenManagedListsAgree) {
  auto mods = default_optional_mods_group();
  ASSERT_TRUE(mods.ok());
  AssemblyEntry entry;
  entry.id = "shaders";
  entry.files.push_back(AssemblyFile{"mods/a.jar", "u", "aa", 1, {}, {}, {}, {}});

  for (const bool build_manages_mods : {true, false}) {
    GroupSettings s;
    if (build_manages_mods) s.managed = {"mods"};
    const NamedGroup build = make_group("server-build", Scope::Game, s);
    Planner p;
    ASSERT_TRUE(
        p.run(build, R"([{"path": "mods/a.jar", "url": "u", "sha256": "aa", "size": 1}])").ok());
    Status r = plan_optional_mod_files(p.plan, "/inst", {entry}, p.index, p.log);
    EXPECT_EQ(r.ok(), build_manages_mods);
    if (r.ok()) {
      EXPECT_EQ(p.find(Scope::Game, "mods/a.jar")->source, "server-build");
    }
  }
}

TEST(SyncInstanceFiles, TargetingOnlyWithCriteria) {
  const NamedGroup g = make_group("server-build", Scope::Game, {});
  const char* list = R"([{"path": "a", "url": "u", "allowPlayers": ["someone"]}])";
  Planner anonymous;
  ASSERT_TRUE(anonymous.run(g, list).ok());
  EXPECT_EQ(anonymous.plan.size(), 1u);

  Planner signed_in;
  PlayerCriteria c;
  c.second_name = "kim";
  ASSERT_TRUE(signed_in.run(g, list, std::nullopt, c).ok());
  EXPECT_TRUE(signed_in.plan.empty());
  EXPECT_TRUE(signed_in.logged("не для этого игрока"));
}

TEST(FastPath, UnchangedSinceLastApply) {
  PlannedFile f;
  f.had_prior = true;
  f.prior_sha256 = "aa";
  f.prior_size = 5;
  f.prior_modified_ms = 1000;
  f.expected_sha256 = "aa";
  f.expected_size = 5;
  EXPECT_TRUE(is_unchanged_since_last_apply(f, 5, true, 1000));
  EXPECT_FALSE(is_unchanged_since_last_apply(f, 5, false, 1000));
  EXPECT_FALSE(is_unchanged_since_last_apply(f, 5, true, 1001));
  EXPECT_FALSE(is_unchanged_since_last_apply(f, 6, true, 1000));

  PlannedFile no_time = f;
  no_time.prior_modified_ms.reset();
  EXPECT_FALSE(is_unchanged_since_last_apply(no_time, 5, true, 1000));
  PlannedFile new_hash = f;
  new_hash.expected_sha256 = "bb";
  EXPECT_FALSE(is_unchanged_since_last_apply(new_hash, 5, true, 1000));
  PlannedFile no_hash = f;
  no_hash.expected_sha256.clear();
  no_hash.prior_sha256 = "";
  EXPECT_FALSE(is_unchanged_since_last_apply(no_hash, 5, true, 1000));
  PlannedFile sizeless = f;
  sizeless.expected_size = 0;
  EXPECT_TRUE(is_unchanged_since_last_apply(sizeless, 5, true, 1000));
  PlannedFile other_size = f;
  other_size.expected_size = 7;
  EXPECT_FALSE(is_unchanged_since_last_apply(other_size, 5, true, 1000));

  // A file its document gives only a SHA-1 for is vouched for by the recorded SHA-1.
  PlannedFile sha1 = f;
  sha1.expected_sha256.clear();
  sha1.prior_sha256 = "";
  sha1.expected_sha1 = "cc";
  sha1.prior_sha1 = "cc";
  EXPECT_EQ(sha1.digest_kind(), DigestKind::Sha1);
  EXPECT_TRUE(is_unchanged_since_last_apply(sha1, 5, true, 1000));
  PlannedFile new_sha1 = sha1;
  new_sha1.expected_sha1 = "dd";
  EXPECT_FALSE(is_unchanged_since_last_apply(new_sha1, 5, true, 1000));
  PlannedFile unrecorded_sha1 = sha1;
  unrecorded_sha1.prior_sha1.reset();
  EXPECT_FALSE(is_unchanged_since_last_apply(unrecorded_sha1, 5, true, 1000));
  // With both, the SHA-256 decides.
  PlannedFile both = f;
  both.expected_sha1 = "dd";
  EXPECT_EQ(both.digest_kind(), DigestKind::Sha256);
  EXPECT_TRUE(is_unchanged_since_last_apply(both, 5, true, 1000));
}

TEST(SyncInstanceFiles, ReadsTheSha1AndItsRecord) {
  Planner p;
  SyncFileEntry prior;
  prior.scope = "assembly";
  prior.normalized_path = "libraries/a.jar";
  prior.sha1 = "ab";
  p.index.emplace(PlanKey{Scope::Assembly, "libraries/a.jar"}, prior);
  const NamedGroup g = make_group("base-assembly", Scope::Assembly, {});
  ASSERT_TRUE(p.run(g, R"([{"path": "libraries/a.jar", "url": "u", "sha1": " AB "}])").ok());
  // Two sources that give one file different SHA-1s disagree about it.
  Status conflict = p.run(g, R"([{"path": "libraries/b.jar", "url": "u", "sha1": "ab"},
                                 {"path": "libraries/b.jar", "url": "u", "sha1": "cd"}])");
  ASSERT_FALSE(conflict.ok());
  EXPECT_NE(conflict.error().message().find("libraries/b.jar"), std::string::npos);
  const PlannedFile* a = p.find(Scope::Assembly, "libraries/a.jar");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->expected_sha1, "ab");
  EXPECT_EQ(a->prior_sha1, "ab");
  EXPECT_EQ(a->expected_digest(), "ab");
}

TEST(Parallelism, ClampedDoubleOfThreads) {
  EXPECT_EQ(parallelism_for_threads(0), 8u);
  EXPECT_EQ(parallelism_for_threads(2), 8u);
  EXPECT_EQ(parallelism_for_threads(6), 12u);
  EXPECT_EQ(parallelism_for_threads(64), 32u);
  EXPECT_EQ(parallelism_for_threads(~0u), 32u);
  EXPECT_GE(download_parallelism(), 8u);
}

TEST(OrderedPlan, LargestFirstThenPath) {
  PlanMap plan;
  auto add = [&](const char* path, std::uint64_t size, Scope scope = Scope::Game) {
    PlannedFile f;
    f.relative_path = path;
    f.expected_size = size;
    f.scope = scope;
    f.url = "u";
    ASSERT_TRUE(add_planned_file(plan, f, {}).ok());
  };
  add("b", 10);
  add("a", 10);
  add("c", 99);
  add("a", 1, Scope::Assembly);
  OrderedPlan ordered = take_ordered_plan(std::move(plan));
  ASSERT_EQ(ordered.files.size(), 4u);
  EXPECT_EQ(ordered.files[0].relative_path, "c");
  EXPECT_EQ(ordered.files[1].relative_path, "a");
  EXPECT_EQ(ordered.files[2].relative_path, "b");
  EXPECT_EQ(ordered.files[3].scope, Scope::Assembly);
  EXPECT_EQ(ordered.pending.size(), 4u);
  EXPECT_EQ(ordered.pending.count(PlanKey{Scope::Assembly, "a"}), 1u);
}

}  // namespace
}  // namespace launcher::sync
