#include "game/library_downloads.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/temp_dir.h"

namespace launcher::game {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using platform::HostFacts;

constexpr const char* kGlue = "libraries/org/example/glue/3.3.1/glue-3.3.1-";

TEST(NativesClassifierFits, WindowsX8664) {
  const HostFacts windows = HostFacts::windows_x86_64();
  struct Case {
    std::string text;
    bool fits;
  } cases[] = {
      {std::string(kGlue) + "natives-windows.jar", true},
      {std::string(kGlue) + "natives-linux.jar", false},
      {std::string(kGlue) + "natives-macos.jar", false},
      {std::string(kGlue) + "natives-osx.jar", false},
      {std::string(kGlue) + "natives-windows-arm64.jar", false},
      {std::string(kGlue) + "natives-windows-x86.jar", false},
      {std::string(kGlue) + "natives-windows-x86_64.jar", true},
      {std::string(kGlue) + "natives-windows-x86-64.jar", true},
      {std::string(kGlue) + "natives-windows-aarch_64.jar", false},
      {std::string(kGlue) + "natives-windows-arm-64.jar", false},
      {"libraries/com/example/lib/1.0/lib-1.0.jar", true},
      {"", true},
      {"---", true},
      {"natives-linux-windows.jar", true},
      {"natives-x86-x86_64.jar", true},
      {"natives-armv7-x64.jar", true},
      {"natives-armv7.jar", false},
      {"natives-arm.jar", false},
      {"natives-arm-x64.jar", true},
      {"natives-i686.jar", false},
      {"natives-WIN64-AMD64.JAR", true},
      {"natives-darwin.jar", false},
      // "win" inside a longer token is no platform word.
      {"natives-winter-linux.jar", false},
      {"windowsx.jar", true},
  };
  for (const Case& c : cases) EXPECT_EQ(natives_classifier_fits(c.text, windows), c.fits) << c.text;
}

TEST(NativesClassifierFits, ThisHost) {
  const HostFacts host = platform::current_host();
  if (host.os != platform::OsFamily::Linux || host.cpu != platform::CpuFamily::X86_64) {
    GTEST_SKIP() << "table written for Linux on x86-64";
  }
  struct Case {
    const char* text;
    bool fits;
  } cases[] = {
      {"glue-natives-linux.jar", true},
      {"glue-natives-linux-x86_64.jar", true},
      {"glue-natives-linux-aarch64.jar", false},
      {"glue-natives-linux-arm32.jar", true},  // "arm32" is no token of the table
      {"glue-natives-linux-armv7.jar", false},
      {"glue-natives-windows.jar", false},
      {"glue-natives-macos.jar", false},
      {"glue.jar", true},
  };
  for (const Case& c : cases) EXPECT_EQ(natives_classifier_fits(c.text, host), c.fits) << c.text;
}

TEST(DropUnfitNatives, KeepsEntriesWithoutPathsAndFittingOnes) {
  DownloadEntries entries = {"a string",     {{"path", "natives-linux.jar"}},    {{"url", "only"}},
                             json::object(), {{"path", " mods/a-windows.jar "}}, {{"path", 5}}};
  DownloadEntries kept = drop_unfit_natives(entries, HostFacts::windows_x86_64());
  EXPECT_EQ(
      kept,
      (DownloadEntries{
          {{"url", "only"}}, json::object(), {{"path", " mods/a-windows.jar "}}, {{"path", 5}}}));
  EXPECT_EQ(entries.size(), 6u);
}

TEST(FindVersionJsonEntry, PrefersTheLoader) {
  const DownloadEntries entries = {
      {{"path", "mods/a.jar"}, {"url", "u0"}},
      {{"path", "versions/1.20.1-fabric/1.20.1-fabric.json"}, {"url", " u1 "}},
      {{"path", "versions/1.20.1-Forge/1.20.1-Forge.JSON"}, {"url", "u2"}},
      {{"path", "versions/1.19-forge/1.19-forge.json"}, {"url", "u3"}},
  };
  struct Case {
    const char* name;
    ProfileFields profile;
    std::optional<std::string> url;
  } cases[] = {
      {"loader", {.name = "s", .loader = " FORGE "}, "u2"},
      {"loader and version", {.name = "s", .loader = "forge", .game_version = "1.19"}, "u3"},
      {"no loader: the first", {.name = "s"}, "u1"},
      {"unknown loader: the first", {.name = "s", .loader = "quilt"}, "u1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(find_version_json_entry(entries, c.profile), c.url) << c.name;

  const ProfileFields forge{.name = "s", .loader = "forge"};
  EXPECT_EQ(find_version_json_entry({{{"url", "x"}}, entries[2]}, forge), std::nullopt);
  EXPECT_EQ(find_version_json_entry({"text", entries[2]}, forge), std::nullopt);
  EXPECT_EQ(
      find_version_json_entry({{{"path", "versions/a/a.json"}, {"url", 1}}, entries[2]}, forge),
      std::nullopt);
  EXPECT_EQ(
      find_version_json_entry({{{"path", "versions/a/a.json"}, {"url", "  "}}, entries[3]}, {}),
      "u3");
  EXPECT_EQ(find_version_json_entry({}, forge), std::nullopt);
}

TEST(CollectLibraryDownloads, AddsGameJarLoggingAndHostLibraries) {
  DownloadEntries entries = {{{"path", "libraries/org/a/a/1/a-1.jar"}, {"url", "manifest"}}};
  const json document = json::parse(R"({
    "id": " 1.20.1 ",
    "downloads": {"client": {"url": "https://h/client.jar", "sha256": " ABCDEF ", "size": 10}},
    "logging": {"client": {"file": {"id": "client-1.12.xml", "url": "https://h/log.xml",
                                    "size": 0}}},
    "libraries": [
      {"downloads": {"artifact": {"path": "org/a/a/1/a-1.jar", "url": "https://h/a.jar"}}},
      {"downloads": {"artifact": {"path": " org/b/b/1/b-1.jar ", "url": " https://h/b.jar ",
                                  "sha256": "FF", "size": -5}}},
      {"name": "org.example:demo:1.0", "url": "https://repo.example/maven", "size": 3.5},
      {"name": " org.example:slash:1.0 ", "url": "https://repo.example/maven/", "sha256": 7},
      {"name": "org.example:nourl:1.0"},
      {"name": "org.lwjgl:lwjgl:3.3.1:natives-linux", "url": "https://repo.example/"},
      {"name": "org.lwjgl:lwjgl:3.3.1:natives-windows", "url": "https://repo.example/"},
      {"downloads": {"artifact": {"path": "org/c/c/1/c-1.jar"}}},
      {"downloads": {"artifact": {}}, "name": "org.example:fallback:1", "url": "https://r/"},
      {"downloads": {"artifact": {"path": "../../escape.jar", "url": "https://h/e.jar"}}},
      {"name": "..:..:..", "url": "https://r/"},
      {}, 5
    ]})");
  ASSERT_TRUE(collect_library_downloads(entries, document, HostFacts::windows_x86_64()).ok());
  EXPECT_EQ(entries, json::parse(R"([
    {"path": "libraries/org/a/a/1/a-1.jar", "url": "manifest"},
    {"path": "versions/1.20.1/1.20.1.jar", "url": "https://h/client.jar", "sha256": "abcdef",
     "size": 10},
    {"path": "assets/log_configs/client-1.12.xml", "url": "https://h/log.xml"},
    {"path": "libraries/org/b/b/1/b-1.jar", "url": "https://h/b.jar", "sha256": "ff"},
    {"path": "libraries/org/example/demo/1.0/demo-1.0.jar",
     "url": "https://repo.example/maven/org/example/demo/1.0/demo-1.0.jar"},
    {"path": "libraries/org/example/slash/1.0/slash-1.0.jar",
     "url": "https://repo.example/maven/org/example/slash/1.0/slash-1.0.jar"},
    {"path": "libraries/org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-windows.jar",
     "url": "https://repo.example/org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-windows.jar"}
  ])")
                         .get<DownloadEntries>());
}

TEST(CollectLibraryDownloads, GameJarNeedsUrlAndSafeId) {
  for (const char* doc :
       {R"({"id": "v", "downloads": {"client": {"sha256": "aa"}}})",
        R"({"id": "../v", "downloads": {"client": {"url": "u"}}})",
        R"({"id": "", "downloads": {"client": {"url": "u"}}})", R"({"id": "v", "downloads": {}})",
        R"({"logging": {"client": {"file": {"id": "../x", "url": "u"}}}})"}) {
    DownloadEntries entries;
    ASSERT_TRUE(
        collect_library_downloads(entries, json::parse(doc), HostFacts::windows_x86_64()).ok());
    EXPECT_TRUE(entries.empty()) << doc;
  }
}

TEST(CollectLibraryDownloads, DocumentMustBeAnObject) {
  DownloadEntries entries = {{{"path", "a"}, {"url", "b"}}};
  Status status = collect_library_downloads(entries, json::array(), HostFacts::windows_x86_64());
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(entries.size(), 1u);
}

TEST(ScanNativesJars, TakesOnlyNativesJars) {
  testing::TempDir dir;
  for (const char* rel : {"a/lwjgl-natives-windows.jar", "a/b/glfw-natives-linux.jar",
                          "a/plain.jar", "a/natives-x.JAR", "natives-.zip"}) {
    testing::write_file(dir / rel, "x");
  }
  std::vector<fs::path> jars;
  ASSERT_TRUE(scan_natives_jars(dir.path(), jars).ok());
  std::sort(jars.begin(), jars.end());
  EXPECT_EQ(jars, (std::vector<fs::path>{dir / "a/b/glfw-natives-linux.jar",
                                         dir / "a/lwjgl-natives-windows.jar"}));
  std::vector<fs::path> none;
  EXPECT_TRUE(scan_natives_jars(dir / "missing", none).ok());
  EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace launcher::game
