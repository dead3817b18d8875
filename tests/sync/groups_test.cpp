#include "sync/groups.h"

#include <gtest/gtest.h>

namespace launcher::sync {
namespace {

using nlohmann::json;
using Strings = std::vector<std::string>;

TEST(FolderPatterns, Words) {
  EXPECT_EQ(folder_patterns({"mods"}), (Strings{"mods", "mods/**"}));
  EXPECT_EQ(folder_patterns({"mods/*.jar"}), (Strings{"mods/*.jar"}));
  EXPECT_EQ(folder_patterns({" config ", "config/", "./config"}), (Strings{"config", "config/**"}));
  EXPECT_EQ(folder_patterns({"", " ./ ", "a\\b"}), (Strings{"a/b", "a/b/**"}));
  EXPECT_EQ(folder_patterns({"{a,b}"}), (Strings{"{a,b}"}));
}

TEST(GroupSettings, Reading) {
  const json section = json::parse(R"({
    "scope": "ignored-when-settings-give-one",
    "settings": {
      "root": " client ",
      "include": 5, "includePaths": ["x"],
      "ignorePaths": ["logs"],
      "preserve": "options.txt",
      "install_once": ["servers.dat"], "seedFiles": ["config/a.cfg", " "],
      "managed": [], "managedPaths": ["never-read"],
      "removeStale": true
    }})");
  const GroupSettings s = read_group_settings(section, false, {"dflt"});
  EXPECT_EQ(s.root, "client");
  EXPECT_TRUE(s.include.empty());  // the key is present, so its alias is not read
  EXPECT_EQ(s.ignore, Strings{"logs"});
  EXPECT_EQ(s.preserve, Strings{"options.txt"});
  EXPECT_EQ(s.install_once, (Strings{"servers.dat", "config/a.cfg"}));
  EXPECT_EQ(s.managed, Strings{"dflt"});  // an empty managed list takes the default
  EXPECT_TRUE(s.claims_removal);
}

TEST(GroupSettings, WithoutSettingsObject) {
  for (const char* text : {R"({"scope": " mods "})", R"({"scope": " mods ", "settings": {}})",
                           R"({"scope": " mods ", "settings": [1]})"}) {
    const GroupSettings s = read_group_settings(json::parse(text), true, {"m"});
    EXPECT_EQ(s.root, "mods") << text;
    EXPECT_TRUE(s.include.empty() && s.ignore.empty() && s.preserve.empty() &&
                s.install_once.empty());
    EXPECT_EQ(s.managed, Strings{"m"});
    EXPECT_TRUE(s.claims_removal);
  }
  // A blank settings root falls back to the settings scope, then to the section's.
  EXPECT_EQ(
      read_group_settings(json::parse(R"({"scope":"s","settings":{"root":" ","x":1}})"), false, {})
          .root,
      "s");
  EXPECT_EQ(
      read_group_settings(json::parse(R"({"settings":{"scope":"in","x":1}})"), false, {}).root,
      "in");
  EXPECT_EQ(read_group_settings(json::parse(R"({"settings":{"removeStale":"yes"}})"), true, {})
                .claims_removal,
            true);
}

TEST(GroupCompile, MatchesAndErrors) {
  GroupSettings s;
  s.managed = {"mods"};
  s.install_once = {"config/*.cfg"};
  auto g = compile_group(s);
  ASSERT_TRUE(g.ok());
  EXPECT_TRUE(g->managed.matches("mods"));
  EXPECT_TRUE(g->managed.matches("mods/a/b.jar"));
  EXPECT_FALSE(g->managed.matches("modsx/a.jar"));
  EXPECT_TRUE(g->install_once.matches("config/x/y.cfg"));
  EXPECT_FALSE(g->include.matches("anything"));
  EXPECT_FALSE(g->include.set.has_value());

  s.preserve = {"["};
  auto bad = compile_group(s);
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.error().message().find("["), std::string::npos);
}

TEST(JsonReaders, Lists) {
  const json mixed = json::parse(R"(["a", 3, " ", " b "])");
  EXPECT_EQ(json_string_list(&mixed), (Strings{"a", "b"}));
  const json one = "x";
  EXPECT_EQ(json_string_list(&one), Strings{"x"});
  const json obj = json::object();
  EXPECT_TRUE(json_string_list(&obj).empty());
  EXPECT_TRUE(json_string_list(nullptr).empty());

  const json ints = json::parse(R"([1, -2, 3.5, "4", 18446744073709551615, 5.0])");
  EXPECT_EQ(json_integer_list(&ints), (std::vector<std::int64_t>{1, -2}));
  const json single = 7;
  EXPECT_EQ(json_integer_list(&single), (std::vector<std::int64_t>{7}));
  const json frac = 7.5;
  EXPECT_TRUE(json_integer_list(&frac).empty());
}

TEST(JsonReaders, ScalarText) {
  EXPECT_EQ(json_scalar_text(json(true)), "true");
  EXPECT_EQ(json_scalar_text(json(12)), "12");
  EXPECT_EQ(json_scalar_text(json(" 1.2.3 ")), "1.2.3");
  EXPECT_EQ(json_scalar_text(json("  ")), std::nullopt);
  EXPECT_EQ(json_scalar_text(json(nullptr)), std::nullopt);
  EXPECT_EQ(json_scalar_text(json::array()), std::nullopt);
}

TEST(BuildDocument, Url) {
  auto url_for = [](std::optional<std::string> build_url) {
    ServerProfile p;
    p.build_url = std::move(build_url);
    return build_document_url(p);
  };
  EXPECT_EQ(url_for(std::nullopt), std::nullopt);
  EXPECT_EQ(url_for("  "), std::nullopt);
  EXPECT_EQ(url_for(" http://h/b/s1/// "), "http://h/b/s1/build.json");
  EXPECT_EQ(url_for("///"), std::nullopt);
}

}  // namespace
}  // namespace launcher::sync
