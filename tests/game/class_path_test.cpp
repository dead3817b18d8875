#include "game/class_path.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/temp_dir.h"

namespace launcher::game {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST(MavenPath, FollowsTheRepositoryLayout) {
  struct Case {
    const char* coordinate;
    std::optional<std::string> path;
  } cases[] = {
      {"com.example:lib:2.3", "com/example/lib/2.3/lib-2.3.jar"},
      {"com.example:lib:2.3:natives-windows", "com/example/lib/2.3/lib-2.3-natives-windows.jar"},
      {"com.example:lib:2.3::zip", "com/example/lib/2.3/lib-2.3.zip"},
      {"com.example:lib:2.3:c:zip:ignored", "com/example/lib/2.3/lib-2.3-c.zip"},
      {" com.example:lib:1", " com/example/lib/1/lib-1.jar"},
      {"::", "///-.jar"},
      {"com.example:lib", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(maven_path(c.coordinate), c.path) << c.coordinate;
}

class ClassPathTest : public ::testing::Test {
 protected:
  fs::path lib(const std::string& rel) const { return dir.path() / "libraries" / rel; }
  void touch(const fs::path& path) const { testing::write_file(path, "jar"); }
  std::vector<std::string> relative(const std::vector<std::string>& entries) const {
    std::vector<std::string> out;
    for (const std::string& e : entries)
      out.push_back(fs::relative(e, dir.path()).generic_string());
    return out;
  }
  std::vector<std::string> build(const json& document, const fs::path& document_path) const {
    auto result = build_class_path(dir.path(), document_path, document,
                                   platform::HostFacts::windows_x86_64());
    EXPECT_TRUE(result.ok());
    return result.ok() ? relative(*result) : std::vector<std::string>{};
  }
  testing::TempDir dir;
};

TEST_F(ClassPathTest, LibrariesInOrderThenGameJars) {
  for (const char* rel : {"org/x/y/1.0/y-1.0.jar", "com/example/lib/2.3/lib-2.3.jar",
                          "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-windows.jar",
                          "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar"}) {
    touch(lib(rel));
  }
  touch(dir.path() / "versions/forge/client.jar");
  touch(dir.path() / "versions/forge/forge.jar");
  touch(dir.path() / "versions/1.20.1/1.20.1.jar");
  fs::create_directories(dir.path() / "outside");
  touch(dir.path() / "outside/evil.jar");

  const json document = json::parse(R"({
    "id": "forge", "jar": "1.20.1",
    "libraries": [
      {"name": "ignored:name:1", "downloads": {"artifact": {"path": " org/x/y/1.0/y-1.0.jar "}}},
      {"name": "com.example:lib:2.3"},
      {"name": "com.example:lib:2.3"},
      {"downloads": {"artifact": {"path": "com/example/lib/2.3/lib-2.3.jar"}}},
      {"name": "org.lwjgl:lwjgl:3.3.1:natives-windows",
       "rules": [{"action": "allow", "os": {"name": "windows"}}]},
      {"name": "org.lwjgl:lwjgl:3.3.1:natives-linux",
       "rules": [{"action": "allow", "os": {"name": "linux"}}]},
      {"name": "com.example:lib:2.3", "downloads": {"artifact": {"url": "no path"}}},
      {"name": "com.example:lib:2.3", "downloads": {"artifact": {}}},
      {"downloads": {"artifact": {"path": "../outside/evil.jar"}}},
      {"downloads": {"artifact": {"path": "/abs/evil.jar"}}},
      {"name": "..:outside:x"},
      {"name": "missing:file:1"},
      {"name": 5}, "not an object"
    ]})");
  EXPECT_EQ(
      build(document, dir.path() / "versions/forge/forge.json"),
      (std::vector<std::string>{
          "libraries/org/x/y/1.0/y-1.0.jar", "libraries/com/example/lib/2.3/lib-2.3.jar",
          "libraries/org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-windows.jar",
          "versions/forge/client.jar", "versions/forge/forge.jar", "versions/1.20.1/1.20.1.jar"}));
}

TEST_F(ClassPathTest, GameJarFromJarOrIdOnce) {
  touch(dir.path() / "versions/1.20.1/1.20.1.jar");
  EXPECT_EQ(
      build(json{{"id", "1.20.1"}, {"jar", " 1.20.1 "}}, dir.path() / "versions/other/other.json"),
      std::vector<std::string>{"versions/1.20.1/1.20.1.jar"});
  EXPECT_TRUE(build(json{{"id", "../1.20.1"}}, dir.path() / "versions/other/other.json").empty());
}

// A loader's document names no game jar of its own: the nearest ancestor's jar, in that
// ancestor's folder, comes last, and only when none of the usual names exists.
TEST_F(ClassPathTest, AnInheritingDocumentRunsItsAncestorsGameJar) {
  auto write_document = [&](const std::string& id, const json& document) {
    testing::write_file(dir.path() / "versions" / id / (id + ".json"), document.dump());
  };
  write_document("1.20.1", {{"id", "1.20.1"}});
  write_document("fabric", {{"id", "fabric"}, {"inheritsFrom", "1.20.1"}});
  write_document("pack", {{"id", "pack"}, {"inheritsFrom", "fabric"}});
  touch(lib("net/fabricmc/loader/1/loader-1.jar"));
  const json libraries = {{{"name", "net.fabricmc:loader:1"}}};
  const json fabric = {{"id", "fabric"}, {"inheritsFrom", " 1.20.1 "}, {"libraries", libraries}};
  const fs::path fabric_path = dir.path() / "versions/fabric/fabric.json";

  // The parent's jar is missing too: nothing to add.
  EXPECT_EQ(build(fabric, fabric_path),
            std::vector<std::string>{"libraries/net/fabricmc/loader/1/loader-1.jar"});
  touch(dir.path() / "versions/1.20.1/1.20.1.jar");
  EXPECT_EQ(build(fabric, fabric_path),
            (std::vector<std::string>{"libraries/net/fabricmc/loader/1/loader-1.jar",
                                      "versions/1.20.1/1.20.1.jar"}));
  // Through a parent without a jar, to the grandparent's.
  EXPECT_EQ(build({{"id", "pack"}, {"inheritsFrom", "fabric"}, {"libraries", libraries}},
                  dir.path() / "versions/pack/pack.json"),
            (std::vector<std::string>{"libraries/net/fabricmc/loader/1/loader-1.jar",
                                      "versions/1.20.1/1.20.1.jar"}));
  // The document's own game jar stands alone: never the game's classes twice.
  touch(dir.path() / "versions/fabric/fabric.jar");
  EXPECT_EQ(build(fabric, fabric_path),
            (std::vector<std::string>{"libraries/net/fabricmc/loader/1/loader-1.jar",
                                      "versions/fabric/fabric.jar"}));
  // A parent id that leaves the versions folder is not followed.
  touch(dir.path() / "elsewhere/elsewhere.jar");
  EXPECT_EQ(build({{"id", "x"}, {"inheritsFrom", "../elsewhere"}, {"libraries", libraries}},
                  dir.path() / "versions/x/x.json"),
            std::vector<std::string>{"libraries/net/fabricmc/loader/1/loader-1.jar"});
}

TEST_F(ClassPathTest, FallbackScanWhenNoLibraryExists) {
  touch(lib("a/one.jar"));
  touch(lib("a/b/two.jar"));
  touch(lib("a/three.JAR"));
  touch(lib("a/lwjgl-natives-windows.jar"));
  touch(lib(".jar"));
  touch(dir.path() / "versions/v/v.jar");
  std::vector<std::string> entries =
      build(json{{"libraries", {{{"name", "gone:lib:1"}}}}}, dir.path() / "versions/v/v.json");
  ASSERT_EQ(entries.size(), 4u);
  // Listing order is the file system's; the game jar still comes last.
  std::vector<std::string> libs(entries.begin(), entries.begin() + 3);
  std::sort(libs.begin(), libs.end());
  EXPECT_EQ(libs, (std::vector<std::string>{"libraries/.jar", "libraries/a/b/two.jar",
                                            "libraries/a/one.jar"}));
  EXPECT_EQ(entries.back(), "versions/v/v.jar");
}

TEST_F(ClassPathTest, NothingInstalledGivesAnEmptyList) {
  EXPECT_TRUE(build(json::object(), dir.path() / "versions/v/v.json").empty());
  EXPECT_TRUE(build(json::array(), fs::path("v.json")).empty());
}

TEST_F(ClassPathTest, UnlistableLibrariesFolderIsAnError) {
  testing::write_file(dir.path() / "libraries", "a file where the folder should be");
  auto result = build_class_path(dir.path(), dir.path() / "versions/v/v.json", json::object(),
                                 platform::HostFacts::windows_x86_64());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().short_text(),
            error_context_message(ErrorContext::Read, path_display(dir.path() / "libraries")));
}

}  // namespace
}  // namespace launcher::game
