/*
 * Tests how a version document is turned into the list of files to download. Library, game jar,
 * logging and natives entries are appended to a list that may already hold manifest entries, and
 * an entry already listed for a path is kept. Host facts decide which natives belong, through
 * words in the file name or through a library's natives map. Malformed or escaping entries are
 * left out without failing the whole collection, while a document that is not an object is an
 * error. The remaining tests cover finding version documents in a manifest and finding natives
 * jars on disk.
 */
#include "game/library_downloads.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "game/version_document.h"
#include "support/temp_dir.h"

namespace launcher::game {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using platform::HostFacts;

// A realistic library path in front of the classifier, which shows that folder names and version
// numbers do not disturb the match.
constexpr const char* kGlue = "libraries/org/example/glue/3.3.1/glue-3.3.1-";

TEST(NativesClassifierFits, WindowsX8664) {
  const HostFacts windows = HostFacts::windows_x86_64();
  // The name is judged by whole words. No platform word means no restriction, so a plain library
  // fits. If words compete, one that suits the host is enough: natives-linux-windows.jar fits
  // Windows, and natives-x86-x86_64.jar fits a 64-bit machine. The spellings x86_64 and x86-64
  // both count as 64-bit x86, and arm-64 and aarch_64 as ARM.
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
  // The facts come from the machine that runs the test, and the expected answers hold for this one
  // platform only.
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
  // Two entries go: the plain string, which is no object, and the Linux jar. An entry whose path
  // is absent or not a string cannot be judged by name and is therefore kept.
  DownloadEntries entries = {"a string",     {{"path", "natives-linux.jar"}},    {{"url", "only"}},
                             json::object(), {{"path", " mods/a-windows.jar "}}, {{"path", 5}}};
  DownloadEntries kept = drop_unfit_natives(entries, HostFacts::windows_x86_64());
  EXPECT_EQ(
      kept,
      (DownloadEntries{
          {{"url", "only"}}, json::object(), {{"path", " mods/a-windows.jar "}}, {{"path", 5}}}));
  // The filtered list is a new one, and the list passed in keeps its six entries.
  EXPECT_EQ(entries.size(), 6u);
}

TEST(FindVersionJsonEntry, PrefersTheLoader) {
  // The first entry has a URL but is not a version document, so it must not be chosen even when
  // any document would do.
  const DownloadEntries entries = {
      {{"path", "mods/a.jar"}, {"url", "u0"}},
      {{"path", "versions/1.20.1-fabric/1.20.1-fabric.json"}, {"url", " u1 "}},
      {{"path", "versions/1.20.1-Forge/1.20.1-Forge.JSON"}, {"url", "u2"}},
      {{"path", "versions/1.19-forge/1.19-forge.json"}, {"url", "u3"}},
  };
  // Loader names match without regard to case or outer spaces. " FORGE " alone takes the first
  // Forge document, u2; adding game version 1.19 moves the choice to u3. Without a loader, or with
  // one that matches nothing, the first version document wins, and its URL comes back trimmed as
  // u1.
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
  // An entry that lacks a path, is not an object or has a URL that is not a string ends the search
  // with no result, even though a matching entry follows. A blank URL is milder: that entry is
  // passed over, and the last check here still finds u3.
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
  // The document below lists this same path with another URL. The manifest entry must survive
  // unchanged and must not appear twice.
  DownloadEntries entries = {{{"path", "libraries/org/a/a/1/a-1.jar"}, {"url", "manifest"}}};
  // Each library exercises one rule: a path already listed, values that need trimming, a
  // repository URL with and without a final slash, a missing URL, natives for two systems, an
  // empty artifact, and paths that would leave the libraries folder. The last two elements, an
  // empty object and a number, must be passed over without an error.
  const json document = json::parse(R"({
    "id": " 1.20.1 ",
    "downloads": {"client": {"url": "https://h/client.jar", "sha256": " ABCDEF ", "size": 10}},
    "logging": {"client": {"file": {"id": "client-1.12.xml", "url": "https://h/log.xml",
                                    "size": 0, "sha1": " BD65E7D2 "}}},
    "libraries": [
      {"downloads": {"artifact": {"path": "org/a/a/1/a-1.jar", "url": "https://h/a.jar"}}},
      {"downloads": {"artifact": {"path": " org/b/b/1/b-1.jar ", "url": " https://h/b.jar ",
                                  "sha256": "FF", "sha1": "EE", "size": -5}}},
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
  // Hashes come out trimmed and in lower case, and a size is kept only if it is a positive whole
  // number, so 0, -5 and 3.5 vanish. A path built from a name follows the Maven layout:
  // org.example:demo:1.0 becomes org/example/demo/1.0/demo-1.0.jar. The library named fallback is
  // absent because an artifact object, even an empty one, rules out building the path from the
  // name.
  EXPECT_EQ(entries, json::parse(R"([
    {"path": "libraries/org/a/a/1/a-1.jar", "url": "manifest"},
    {"path": "versions/1.20.1/1.20.1.jar", "url": "https://h/client.jar", "sha256": "abcdef",
     "size": 10},
    {"path": "assets/log_configs/client-1.12.xml", "url": "https://h/log.xml", "sha1": "bd65e7d2"},
    {"path": "libraries/org/b/b/1/b-1.jar", "url": "https://h/b.jar", "sha256": "ff",
     "sha1": "ee"},
    {"path": "libraries/org/example/demo/1.0/demo-1.0.jar",
     "url": "https://repo.example/maven/org/example/demo/1.0/demo-1.0.jar"},
    {"path": "libraries/org/example/slash/1.0/slash-1.0.jar",
     "url": "https://repo.example/maven/org/example/slash/1.0/slash-1.0.jar"},
    {"path": "libraries/org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-windows.jar",
     "url": "https://repo.example/org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-windows.jar"}
  ])")
                         .get<DownloadEntries>());
}

// The natives a library names for each host through its "natives" map.
TEST(ClassifierNatives, PicksTheHostsClassifier) {
  // The first library needs ${arch} filled in, giving 64 or 32. The second is ruled out on Linux
  // by its rules and has no macOS key. The next two have no classifier list, so their paths are
  // built from the name. The hostile path, the name that already has a fourth part and the library
  // without a natives map yield nothing.
  const json document = json::parse(R"({"libraries": [
    {"name": "org.lwjgl.lwjgl:lwjgl-platform:2.9.1",
     "natives": {"linux": "natives-linux", "osx": "natives-osx",
                 "windows": "natives-windows-${arch}"},
     "extract": {"exclude": ["META-INF/", 5]},
     "downloads": {"classifiers": {
       "natives-linux": {"path": "p/natives-linux.jar", "url": "https://h/l", "sha1": "AA",
                         "size": 7},
       "natives-windows-64": {"path": " p/natives-windows-64.jar ", "url": "https://h/w64"},
       "natives-windows-32": {"path": "p/natives-windows-32.jar", "url": "https://h/w32"}}}},
    {"name": "tv.twitch:twitch-platform:5.16",
     "rules": [{"action": "allow"}, {"action": "disallow", "os": {"name": "linux"}}],
     "natives": {"linux": "natives-linux", "windows": "natives-windows"},
     "downloads": {"classifiers": {"natives-windows": {"path": "t/natives-windows.jar"}}}},
    {"name": "org.example:old:1", "url": "https://maven.example",
     "natives": {"linux": "natives-linux", "osx": "natives-osx"}},
    {"name": "org.example:nourl:1", "natives": {"linux": "natives-linux"}},
    {"name": "org.example:hostile:1", "natives": {"linux": "natives-linux"},
     "downloads": {"classifiers": {"natives-linux": {"path": "../../escape.jar"}}}},
    {"name": "org.example:no-entry:1:extra", "natives": {"linux": "natives-linux"}},
    {"name": "org.example:plain:1"}
  ]})");
  // Only the system, its word in rules and the processor are replaced. The word must be given
  // separately because documents say osx for macOS.
  auto host = [](platform::OsFamily os, const char* word, platform::CpuFamily cpu) {
    HostFacts facts = HostFacts::windows_x86_64();
    facts.os = os;
    facts.rule_os_name = word;
    facts.cpu = cpu;
    return facts;
  };
  using platform::CpuFamily;
  using platform::OsFamily;
  struct Case {
    const char* name;
    HostFacts host;
    std::vector<std::string> paths;
  } cases[] = {
      {"windows 64-bit",
       HostFacts::windows_x86_64(),
       {"p/natives-windows-64.jar", "t/natives-windows.jar"}},
      {"windows 32-bit",
       host(OsFamily::Windows, "windows", CpuFamily::X86),
       {"p/natives-windows-32.jar", "t/natives-windows.jar"}},
      {"linux",
       host(OsFamily::Linux, "linux", CpuFamily::X86_64),
       {"p/natives-linux.jar", "org/example/old/1/old-1-natives-linux.jar",
        "org/example/nourl/1/nourl-1-natives-linux.jar"}},
      // Listed classifiers are all there is; a name alone puts the jar beside the library.
      {"macOS",
       host(OsFamily::MacOs, "osx", CpuFamily::Arm64),
       {"org/example/old/1/old-1-natives-osx.jar"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> paths;
    for (const ClassifierNatives& natives : classifier_natives(document, c.host))
      paths.push_back(natives.path);
    EXPECT_EQ(paths, c.paths) << c.name;
  }

  // The values are checked on the Linux result, where the three entries differ most: one with full
  // details, one with a URL built from the repository, and one with no URL at all.
  const std::vector<ClassifierNatives> linux =
      classifier_natives(document, host(OsFamily::Linux, "linux", CpuFamily::X86_64));
  ASSERT_EQ(linux.size(), 3u);
  EXPECT_EQ(linux[0].url, "https://h/l");
  // The hash is still spelled as in the document here; lower case comes later, when the download
  // list is built.
  EXPECT_EQ(linux[0].sha1, "AA");
  EXPECT_EQ(linux[0].sha256, std::nullopt);
  EXPECT_EQ(linux[0].size, 7);
  // The number in the exclude list is dropped and the string beside it is kept.
  EXPECT_EQ(linux[0].exclude, std::vector<std::string>{"META-INF/"});
  EXPECT_EQ(linux[1].url, "https://maven.example/org/example/old/1/old-1-natives-linux.jar");
  // A natives jar without a URL is still reported, since its path alone tells where the file
  // belongs.
  EXPECT_EQ(linux[2].url, "");
  EXPECT_TRUE(classifier_natives(json::array(), HostFacts::windows_x86_64()).empty());

  // The install downloads them like every library, with their SHA-1.
  DownloadEntries entries;
  ASSERT_TRUE(collect_library_downloads(entries, document,
                                        host(OsFamily::Linux, "linux", CpuFamily::X86_64))
                  .ok());
  // Ordinary library jars come before the natives. The library named old appears twice because its
  // repository URL serves both its plain jar and its natives jar. The one named nourl is missing,
  // as there is nowhere to download it from.
  EXPECT_EQ(entries, json::parse(R"([
    {"path": "libraries/org/example/old/1/old-1.jar",
     "url": "https://maven.example/org/example/old/1/old-1.jar"},
    {"path": "libraries/p/natives-linux.jar", "url": "https://h/l", "sha1": "aa", "size": 7},
    {"path": "libraries/org/example/old/1/old-1-natives-linux.jar",
     "url": "https://maven.example/org/example/old/1/old-1-natives-linux.jar"}
  ])")
                         .get<DownloadEntries>());
}

// A loader's document and the game's document it inherits from: every game jar in its own
// version folder, the rest from the merged document; what the manifest lists stands.
TEST(CollectVersionDownloads, TakesTheParentsJarLibrariesAndNatives) {
  // The game's document holds an older asm than the loader's, a library that the manifest already
  // lists, and natives. Together they test replacement, precedence and inheritance.
  const json vanilla = json::parse(R"({
    "id": "1.20.1",
    "downloads": {"client": {"url": "https://h/client.jar", "sha1": "C1", "size": 9}},
    "logging": {"client": {"argument": "-Dlog4j.configurationFile=${path}",
                           "file": {"id": "client-1.12.xml", "url": "https://h/log.xml"}}},
    "libraries": [
      {"name": "org.ow2.asm:asm:9.3",
       "downloads": {"artifact": {"path": "org/ow2/asm/asm/9.3/asm-9.3.jar", "url": "https://h/a93"}}},
      {"name": "com.mojang:logging:1.1.1",
       "downloads": {"artifact": {"path": "com/mojang/logging/1.1.1/logging-1.1.1.jar",
                                  "url": "https://h/logging"}}},
      {"name": "org.lwjgl:lwjgl:3.2.2", "natives": {"windows": "natives-windows"},
       "downloads": {"classifiers": {"natives-windows": {
         "path": "org/lwjgl/lwjgl/3.2.2/lwjgl-3.2.2-natives-windows.jar", "url": "https://h/n"}}}}
    ]})");
  // There is no client download here, so no game jar may be listed under the loader's own id.
  const json fabric = json::parse(R"({
    "id": "fabric-loader-0.14.21-1.20.1", "inheritsFrom": "1.20.1",
    "libraries": [
      {"name": "org.ow2.asm:asm:9.5", "url": "https://maven.fabricmc.net/"},
      {"name": "net.fabricmc:fabric-loader:0.14.21", "url": "https://maven.fabricmc.net/"}
    ]})");
  DownloadEntries entries = {
      {{"path", "libraries/com/mojang/logging/1.1.1/logging-1.1.1.jar"}, {"url", "manifest"}}};
  // The order is child first, then the parent it inherits from. The merged document is built from
  // this order, and the game jars are listed in it.
  const std::vector<json> chain = {fabric, vanilla};
  ASSERT_TRUE(collect_version_downloads(entries, merge_version_chain(chain), chain,
                                        HostFacts::windows_x86_64())
                  .ok());
  // asm 9.5 from the child replaces 9.3, so only one version of that library is fetched. The game
  // jar is filed under 1.20.1, the id of the document that names it, and the natives of the parent
  // are still included.
  EXPECT_EQ(entries, json::parse(R"([
    {"path": "libraries/com/mojang/logging/1.1.1/logging-1.1.1.jar", "url": "manifest"},
    {"path": "versions/1.20.1/1.20.1.jar", "url": "https://h/client.jar", "sha1": "c1", "size": 9},
    {"path": "assets/log_configs/client-1.12.xml", "url": "https://h/log.xml"},
    {"path": "libraries/org/ow2/asm/asm/9.5/asm-9.5.jar",
     "url": "https://maven.fabricmc.net/org/ow2/asm/asm/9.5/asm-9.5.jar"},
    {"path": "libraries/net/fabricmc/fabric-loader/0.14.21/fabric-loader-0.14.21.jar",
     "url": "https://maven.fabricmc.net/net/fabricmc/fabric-loader/0.14.21/fabric-loader-0.14.21.jar"},
    {"path": "libraries/org/lwjgl/lwjgl/3.2.2/lwjgl-3.2.2-natives-windows.jar",
     "url": "https://h/n"}
  ])")
                         .get<DownloadEntries>());

  // A child with a game jar of its own keeps it in its own folder, beside the parent's.
  json patched = fabric;
  // With this download both documents in the chain name a game jar of their own.
  patched["downloads"] = {{"client", {{"url", "https://h/patched.jar"}}}};
  DownloadEntries both;
  ASSERT_TRUE(collect_version_downloads(both, merge_version_chain({patched, vanilla}),
                                        {patched, vanilla}, HostFacts::windows_x86_64())
                  .ok());
  // This stops the test before the indexing below could reach past the end of a short list.
  ASSERT_GE(both.size(), 2u);
  // The child's jar comes first, following the order of the chain.
  EXPECT_EQ(both[0]["path"],
            "versions/fabric-loader-0.14.21-1.20.1/fabric-loader-0.14.21-1.20.1.jar");
  EXPECT_EQ(both[0]["url"], "https://h/patched.jar");
  EXPECT_EQ(both[1]["path"], "versions/1.20.1/1.20.1.jar");
}

TEST(FindParentDocumentEntry, MatchesTheParentsDocumentPath) {
  // For 1.20.1, an entry without a URL and one with a blank URL are passed over and the search
  // goes on. The next has the right file name in the wrong folder. The match is the entry with
  // backslashes, a "." segment and leading folders, so paths are normalised and compared by their
  // last parts: versions, the id and the id with .json.
  const DownloadEntries entries = json::parse(R"([
    "not an object",
    {"path": "versions/1.20.1/1.20.1.json"},
    {"path": "versions/1.20.1/1.20.1.json", "url": " "},
    {"path": "versions/1.20/1.20.1.json", "url": "wrong-folder"},
    {"path": " builds\\s1\\versions\\.\\1.20.1\\1.20.1.json ", "url": " https://h/v "},
    {"path": "versions/1.16.5/1.16.5.json", "url": "https://h/o"}
  ])")
                                      .get<DownloadEntries>();
  EXPECT_EQ(find_parent_document_entry(entries, "1.20.1"), "https://h/v");
  EXPECT_EQ(find_parent_document_entry(entries, "1.16.5"), "https://h/o");
  // 1.16 is only the beginning of a listed id, and a partial match does not count.
  EXPECT_EQ(find_parent_document_entry(entries, "1.16"), std::nullopt);
  // Manifest paths are trimmed but the id that is asked for is not, so a trailing space prevents
  // the match.
  EXPECT_EQ(find_parent_document_entry(entries, "1.16.5 "), std::nullopt);
  EXPECT_EQ(find_parent_document_entry(entries, ".."), std::nullopt);
  EXPECT_EQ(find_parent_document_entry(entries, ""), std::nullopt);
}

TEST(CollectLibraryDownloads, GameJarNeedsUrlAndSafeId) {
  // A game jar needs both a URL and an id that can serve as a folder name, and a logging file
  // needs an id of the same kind. Where one of these fails, the entry is left out and the status
  // stays ok, so the other downloads can proceed.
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
  // The kind of document is checked before anything is appended, so a failure leaves the caller's
  // list as it was.
  Status status = collect_library_downloads(entries, json::array(), HostFacts::windows_x86_64());
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(entries.size(), 1u);
}

TEST(ScanNativesJars, TakesOnlyNativesJars) {
  testing::TempDir dir;
  // A name has to contain "natives-" and end in .jar in lower case. The last three each miss one
  // condition: no such word, an upper-case extension and another extension. The jar in a/b shows
  // that subfolders are searched.
  for (const char* rel : {"a/lwjgl-natives-windows.jar", "a/b/glfw-natives-linux.jar",
                          "a/plain.jar", "a/natives-x.JAR", "natives-.zip"}) {
    testing::write_file(dir / rel, "x");
  }
  std::vector<fs::path> jars;
  ASSERT_TRUE(scan_natives_jars(dir.path(), jars).ok());
  // Directory iteration has no fixed order, so the result is sorted before it is compared.
  std::sort(jars.begin(), jars.end());
  EXPECT_EQ(jars, (std::vector<fs::path>{dir / "a/b/glfw-natives-linux.jar",
                                         dir / "a/lwjgl-natives-windows.jar"}));
  std::vector<fs::path> none;
  // A folder that does not exist counts as having no jars and is not an error.
  EXPECT_TRUE(scan_natives_jars(dir / "missing", none).ok());
  EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace launcher::game
