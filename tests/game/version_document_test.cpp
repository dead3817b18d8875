#include "game/version_document.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace launcher::game {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct MergeCase {
  const char* name;
  json parent;
  json child;
  json merged;
};

TEST(MergeVersionJson, OverlaysChildOnParent) {
  MergeCase cases[] = {
      {"arrays concatenate parent first",
       {{"libraries", {"b", "c"}}},
       {{"libraries", {"a"}}},
       {{"libraries", {"b", "c", "a"}}}},
      {"child scalars replace, parent-only keys stay",
       {{"id", "1.20.1"}, {"type", "release"}},
       {{"id", "forge"}},
       {{"id", "forge"}, {"type", "release"}}},
      {"objects merge recursively",
       {{"arguments", {{"k1", {"y"}}, {"k2", {"z"}}}}},
       {{"arguments", {{"k1", {"x"}}}}},
       {{"arguments", {{"k1", {"y", "x"}}, {"k2", {"z"}}}}}},
      {"null over an object is null", {{"k", {{"a", 1}}}}, {{"k", nullptr}}, {{"k", nullptr}}},
      {"object over an array is the object",
       {{"k", {1, 2}}},
       {{"k", {{"a", 1}}}},
       {{"k", {{"a", 1}}}}},
      {"child keys are added", {{"a", 1}}, {{"b", 2}}, {{"a", 1}, {"b", 2}}},
      {"a child that is no object wins", {{"a", 1}}, json::array({1}), json::array({1})},
      {"a parent that is no object is dropped", json::array({1}), {{"a", 1}}, {{"a", 1}}},
  };
  for (MergeCase& c : cases) EXPECT_EQ(merge_version_json(c.parent, c.child), c.merged) << c.name;
}

json lib(const char* name, json extra = json::object()) {
  extra["name"] = name;
  return extra;
}

TEST(MergeVersionJson, KeepsOneVersionOfEachLibrary) {
  const json guava15 = lib("com.google.guava:guava:15.0");
  const json guava17 = lib("com.google.guava:guava:17.0");
  const json lwjgl = lib("org.lwjgl:lwjgl:3.3.1");
  const json lwjgl_natives = lib("org.lwjgl:lwjgl:3.3.1:natives-linux");
  const json nameless = {{"downloads", {{"artifact", {{"path", "x/y/1/y-1.jar"}}}}}};
  MergeCase cases[] = {
      {"the child's version takes the parent's place",
       {guava15, lwjgl},
       {guava17},
       {guava17, lwjgl}},
      {"another classifier is another library", {lwjgl}, {lwjgl_natives}, {lwjgl, lwjgl_natives}},
      {"every parent copy goes, the child's stand at the first",
       {lib("org.lwjgl:lwjgl:3.2.1", {{"rules", {{{"action", "allow"}}}}}), guava15,
        lib("org.lwjgl:lwjgl:3.2.2")},
       {lwjgl, lib(" org.lwjgl:lwjgl:3.3.1 ", {{"url", "https://repo/"}})},
       {lwjgl, lib(" org.lwjgl:lwjgl:3.3.1 ", {{"url", "https://repo/"}}), guava15}},
      {"an extension after the classifier does not count",
       {lib("org.example:pack:1.0:natives@zip")},
       {lib("org.example:pack:2.0:natives")},
       {lib("org.example:pack:2.0:natives")}},
      {"libraries without a usable name are appended",
       {nameless, lib("short:name"), 7},
       {nameless, lib("short:name"), 7},
       {nameless, lib("short:name"), 7, nameless, lib("short:name"), 7}},
  };
  for (MergeCase& c : cases) {
    EXPECT_EQ(merge_version_json({{"libraries", c.parent}}, {{"libraries", c.child}}),
              (json{{"libraries", c.merged}}))
        << c.name;
  }
  // Only the document's own library list; lists elsewhere still concatenate.
  EXPECT_EQ(
      merge_version_json({{"x", {{"libraries", {guava15}}}}}, {{"x", {{"libraries", {guava17}}}}}),
      (json{{"x", {{"libraries", {guava15, guava17}}}}}));
}

class VersionDocuments : public ::testing::Test {
 protected:
  fs::path document(const std::string& id) const {
    return dir.path() / "versions" / id / (id + ".json");
  }
  void write(const std::string& id, const json& doc) const {
    testing::write_file(document(id), doc.dump());
  }
  testing::TempDir dir;
};

TEST_F(VersionDocuments, MergesTheWholeChain) {
  write("base", {{"id", "base"},
                 {"libraries", {"b", lib("org.example:pinned:1.0"), lib("org.example:kept:1.0")}},
                 {"mainClass", "Base"}});
  write("mid", {{"id", "mid"}, {"inheritsFrom", " base "}, {"libraries", {"m"}}});
  write("top", {{"id", "top"},
                {"inheritsFrom", "mid"},
                {"libraries", {"t", lib("org.example:pinned:2.0")}}});
  std::optional<json> merged = load_version_json(document("top"), dir.path());
  ASSERT_TRUE(merged);
  EXPECT_EQ((*merged)["libraries"],
            json({"b", lib("org.example:pinned:2.0"), lib("org.example:kept:1.0"), "m", "t"}));
  EXPECT_EQ((*merged)["id"], "top");
  EXPECT_EQ((*merged)["inheritsFrom"], "mid");
  EXPECT_EQ((*merged)["mainClass"], "Base");
}

TEST_F(VersionDocuments, NineDocumentsLoadTenDoNot) {
  for (int i = 0; i < 10; ++i) {
    json doc = {{"id", "v" + std::to_string(i)}};
    if (i < 9) doc["inheritsFrom"] = "v" + std::to_string(i + 1);
    write("v" + std::to_string(i), doc);
  }
  EXPECT_FALSE(load_version_json(document("v0"), dir.path()));  // needs a tenth
  EXPECT_TRUE(load_version_json(document("v1"), dir.path()));   // nine documents
}

TEST_F(VersionDocuments, UnusableDocumentsLoadAsAbsent) {
  write("self", {{"id", "self"}, {"inheritsFrom", "self"}});
  write("orphan", {{"inheritsFrom", "missing"}});
  testing::write_file(document("broken"), "{\"id\": ");
  write("broken-child", {{"inheritsFrom", "broken"}});
  testing::write_file(document("trailing"), "{} x");
  // Parent ids that would leave the versions folder are refused.
  testing::write_file(dir.path() / "outside" / "outside.json", "{}");
  write("climbs", {{"inheritsFrom", "../../outside"}});
  write("dots", {{"inheritsFrom", ".."}});
  write("backslash", {{"inheritsFrom", "..\\..\\outside"}});
  for (const char* id : {"self", "orphan", "broken", "broken-child", "trailing", "climbs", "dots",
                         "backslash", "never-written"}) {
    EXPECT_FALSE(load_version_json(document(id), dir.path())) << id;
  }
}

TEST_F(VersionDocuments, DocumentsWithoutParentComeBackAsRead) {
  testing::write_file(document("array"), "[1, 2]\r\n\t ");
  write("blank-parent", {{"id", "x"}, {"inheritsFrom", "  "}});
  write("number-parent", {{"id", "y"}, {"inheritsFrom", 5}});
  EXPECT_EQ(load_version_json(document("array"), dir.path()), json({1, 2}));
  EXPECT_EQ((*load_version_json(document("blank-parent"), dir.path()))["id"], "x");
  EXPECT_EQ((*load_version_json(document("number-parent"), dir.path()))["id"], "y");
}

class InstalledVersions : public ::testing::Test {
 protected:
  void install(const std::string& folder, bool with_document = true) const {
    fs::create_directories(dir.path() / "versions" / folder);
    if (with_document)
      testing::write_file(dir.path() / "versions" / folder / (folder + ".json"), "{}");
  }
  std::string chosen(ProfileFields profile) const {
    std::optional<fs::path> found = list_installed_versions(dir.path(), profile);
    return found ? fs::relative(*found, dir.path()).generic_string() : "none";
  }
  testing::TempDir dir;
};

TEST_F(InstalledVersions, PicksTheProfilesVersion) {
  EXPECT_EQ(chosen({.name = "s", .game_version = "1.20.1"}), "none");  // no versions folder
  install("1.20.1");
  install("1.20.1-forge-47.2.0");
  install("1.19.2-fabric");
  install("1.20.1-Forge");
  install("0-empty", false);
  testing::write_file(dir.path() / "versions" / "0-file.json", "{}");

  EXPECT_EQ(chosen({.name = "s", .game_version = " 1.20.1 "}), "versions/1.20.1/1.20.1.json");
  // Name order is byte order: "1.20.1-Forge" sorts before "1.20.1-forge-47.2.0".
  EXPECT_EQ(chosen({.name = "s", .loader = "forge", .game_version = "1.20.1"}),
            "versions/1.20.1-Forge/1.20.1-Forge.json");
  EXPECT_EQ(chosen({.name = "s", .loader = "FABRIC"}), "versions/1.19.2-fabric/1.19.2-fabric.json");
  EXPECT_EQ(chosen({.name = "s", .loader = "quilt"}), "versions/1.19.2-fabric/1.19.2-fabric.json");
  EXPECT_EQ(chosen({.name = "s"}), "versions/1.19.2-fabric/1.19.2-fabric.json");
}

TEST_F(InstalledVersions, LoaderPreferredOverPlainVersion) {
  install("1.20.1");
  install("1.20.1-forge-47.2.0");
  EXPECT_EQ(chosen({.name = "s", .loader = "forge", .game_version = "1.20.1"}),
            "versions/1.20.1-forge-47.2.0/1.20.1-forge-47.2.0.json");
}

TEST_F(InstalledVersions, FoldersWithoutDocumentsGiveNothing) {
  install("a", false);
  install("b", false);
  testing::write_file(dir.path() / "versions" / "c.json", "{}");
  fs::create_directories(dir.path() / "elsewhere" / "d");
  testing::write_file(dir.path() / "elsewhere" / "d" / "d.json", "{}");
  fs::create_directory_symlink(dir.path() / "elsewhere" / "d", dir.path() / "versions" / "d");
  EXPECT_EQ(chosen({.name = "s"}), "none");
  // The direct candidate is never taken from outside the versions folder: ".." would
  // name <version folder>/"...json".
  testing::write_file(dir.path() / "...json", "{}");
  EXPECT_EQ(chosen({.name = "s", .game_version = ".."}), "none");
}

}  // namespace
}  // namespace launcher::game
