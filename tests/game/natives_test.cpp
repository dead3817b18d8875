#include "game/natives.h"

#include <gtest/gtest.h>

#include <chrono>

#include "game/version_folders.h"
#include "game/zip_archive.h"
#include "support/temp_dir.h"
#include "zip_fixture.h"

namespace launcher::game {
namespace {

namespace fs = std::filesystem;
using testing::ZipItem;
using Kind = ZipItem::Kind;
using testing::tree;

void set_mtime(const fs::path& path, int64_t unix_ms) {
  auto sys = std::chrono::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(unix_ms));
  fs::last_write_time(path, std::chrono::file_clock::from_sys(sys));
}

std::string u64_le(uint64_t v) {
  std::string out;
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  return out;
}

class NativesTest : public ::testing::Test {
 protected:
  fs::path libraries() const { return dir / "libraries"; }
  fs::path natives() const { return dir / "natives"; }

  // The launch flow's natives step; answers whether anything was unpacked.
  bool refresh() const {
    auto jars = list_natives_jars(libraries());
    EXPECT_TRUE(jars.ok());
    auto stale = stamp_is_stale(natives(), *jars);
    EXPECT_TRUE(stale.ok());
    if (!*stale) return false;
    EXPECT_TRUE(remove_path_if_exists(natives()).ok());
    fs::create_directories(natives());
    for (const fs::path& jar : *jars) EXPECT_TRUE(extract_natives(jar, natives()).ok()) << jar;
    EXPECT_TRUE(write_file_set_stamp(natives(), *jars).ok());
    return true;
  }

  ::launcher::testing::TempDir dir;
};

TEST_F(NativesTest, StampHashesPathSizeAndTime) {
  fs::path a = dir / "a-natives-windows.jar";
  fs::path b = dir / "b-natives-windows.jar";
  ::launcher::testing::write_file(a, "12345");
  ::launcher::testing::write_file(b, "");
  set_mtime(a, 1700000000123);
  set_mtime(b, -5000);  // before 1970 counts as 0
  auto stamp = file_set_stamp({a, b});
  ASSERT_TRUE(stamp.ok());
  EXPECT_EQ(*stamp, ::launcher::testing::sha256_hex(a.string() + u64_le(5) + u64_le(1700000000123) +
                                                    b.string() + u64_le(0) + u64_le(0)));
  EXPECT_EQ(*file_set_stamp({}),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

  auto missing = file_set_stamp({a, dir / "gone.jar"});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().short_text(),
            error_context_message(ErrorContext::Metadata, path_display(dir / "gone.jar")));
}

TEST_F(NativesTest, ListIsSortedByComponents) {
  for (const char* rel : {"b/x-natives-windows.jar", "a-b/x-natives-windows.jar",
                          "a/z/x-natives-windows.jar", "a/x-natives-windows.jar", "a/plain.jar"}) {
    ::launcher::testing::write_file(libraries() / rel, "x");
  }
  auto jars = list_natives_jars(libraries());
  ASSERT_TRUE(jars.ok());
  // Component order puts "a/…" before "a-b/…", unlike a plain text sort.
  EXPECT_EQ(*jars, (std::vector<fs::path>{libraries() / "a/x-natives-windows.jar",
                                          libraries() / "a/z/x-natives-windows.jar",
                                          libraries() / "a-b/x-natives-windows.jar",
                                          libraries() / "b/x-natives-windows.jar"}));
}

TEST_F(NativesTest, UnchangedJarsAreNotUnpackedAgain) {
  fs::path jar = libraries() / "org/lwjgl/lwjgl-3.3.1-natives-windows.jar";
  testing::write_zip(jar, {{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"},
                           {"META-INF/", "", Kind::Folder},
                           {"lib/x64/a.dll", "A"},
                           {"b.dll", "B"}});
  set_mtime(jar, 1700000000000);

  EXPECT_TRUE(refresh());
  EXPECT_EQ(tree(natives()),
            (std::vector<std::string>{".natives-stamp", "b.dll", "lib/x64/a.dll"}));
  EXPECT_EQ(::launcher::testing::read_file(natives() / "lib/x64/a.dll"), "A");

  // A file deleted from the folder goes unnoticed while the stamp fits.
  fs::remove(natives() / "b.dll");
  EXPECT_FALSE(refresh());
  EXPECT_FALSE(fs::exists(natives() / "b.dll"));

  // A line end or blanks after the stored stamp still match.
  std::string stamp = ::launcher::testing::read_file(natives() / ".natives-stamp");
  EXPECT_EQ(stamp.size(), 64u);
  ::launcher::testing::write_file(natives() / ".natives-stamp", stamp + " \r\n");
  EXPECT_FALSE(refresh());

  // A fresh download of the jar (new time) unpacks everything again.
  set_mtime(jar, 1700000009000);
  EXPECT_TRUE(refresh());
  EXPECT_TRUE(fs::exists(natives() / "b.dll"));

  // A missing stamp or folder means refilling.
  fs::remove(natives() / ".natives-stamp");
  EXPECT_TRUE(refresh());
  EXPECT_TRUE(remove_path_if_exists(natives()).ok());
  EXPECT_TRUE(refresh());
  EXPECT_FALSE(refresh());
}

TEST_F(NativesTest, NoJarsWriteTheEmptyStamp) {
  EXPECT_TRUE(refresh());
  EXPECT_EQ(::launcher::testing::read_file(natives() / ".natives-stamp"),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_FALSE(refresh());

  Status unwritable = write_file_set_stamp(dir / "no-such-folder", {});
  ASSERT_FALSE(unwritable.ok());
  EXPECT_EQ(unwritable.error().short_text(),
            error_context_message(ErrorContext::Write,
                                  path_display(dir / "no-such-folder" / ".natives-stamp")));
}

TEST_F(NativesTest, HostileJarWritesOnlySafeEntries) {
  const fs::path outside = dir / "outside";
  fs::create_directories(outside);
  ::launcher::testing::write_file(outside / "victim.dll", "untouched");
  fs::create_directories(natives());
  // Links already in the folder are neither followed nor written through.
  fs::create_directory_symlink(outside, natives() / "pre");
  fs::create_symlink(outside / "victim.dll", natives() / "victim.dll");

  fs::path jar = dir / "evil-natives-windows.jar";
  testing::write_zip(jar, {
                              {"../escape.dll", "x"},
                              {"sub/../../escape2.dll", "x"},
                              {(outside / "absolute.dll").string(), "x"},
                              {"C:/drive.dll", "x"},
                              {"C:drive-relative.dll", "x"},
                              {"a\\..\\..\\backslash.dll", "x"},
                              {"\\\\server\\share\\unc.dll", "x"},
                              {"\\rooted.dll", "x"},
                              {"stream.dll:evil", "x"},
                              {"link", outside.string(), Kind::Symlink},
                              {"link/through.dll", "t"},
                              {"file-link.dll", (outside / "victim.dll").string(), Kind::Symlink},
                              {"pre/x.dll", "x"},
                              {"victim.dll", "replaced"},
                              {"good.dll", "g"},
                              {"win\\x64\\c.dll", "c"},
                              {"./dot/d.dll", "d"},
                              {"empty/", "", Kind::Folder},
                          });
  ASSERT_TRUE(extract_natives(jar, natives()).ok());
  EXPECT_EQ(tree(natives()),
            (std::vector<std::string>{"L:pre", "dot/d.dll", "good.dll", "link/through.dll",
                                      "victim.dll", "win/x64/c.dll"}));
  EXPECT_TRUE(fs::is_directory(natives() / "empty"));
  EXPECT_FALSE(fs::is_symlink(natives() / "link"));
  EXPECT_EQ(::launcher::testing::read_file(natives() / "victim.dll"), "replaced");
  EXPECT_EQ(tree(outside), (std::vector<std::string>{"victim.dll"}));
  EXPECT_EQ(::launcher::testing::read_file(outside / "victim.dll"), "untouched");
  EXPECT_EQ(tree(dir.path()).size(), tree(natives()).size() + 2);  // + the jar and the victim
}

// Natives that a library names through its "natives" map: found whatever their file
// names, unpacked without what the library excludes.
TEST_F(NativesTest, DocumentNativesAreUnpackedWithTheirExcludes) {
  const fs::path classic =
      libraries() / "org/lwjgl/platform/2.9.1/platform-2.9.1-natives-linux.jar";
  const fs::path oddly_named = libraries() / "com/example/glue/1/glue-1-linux64.jar";
  const fs::path scanned = libraries() / "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar";
  testing::write_zip(classic, {{"META-INF/MANIFEST.MF", "m"},
                               {"liblwjgl64.so", "so"},
                               {"debug/liblwjgl64.so.dbg", "dbg"},
                               {"debugger.txt", "kept: a prefix is a path prefix of names"}});
  testing::write_zip(oddly_named, {{"libglue.so", "g"}, {"README", "r"}});
  testing::write_zip(scanned, {{"liblwjgl.so", "3"}});
  const nlohmann::json document = nlohmann::json::parse(R"({"libraries": [
    {"name": "org.lwjgl:platform:2.9.1", "natives": {"linux": "natives-linux"},
     "extract": {"exclude": ["META-INF/", "debug/", ""]},
     "downloads": {"classifiers": {"natives-linux": {
       "path": "org/lwjgl/platform/2.9.1/platform-2.9.1-natives-linux.jar"}}}},
    {"name": "com.example:glue:1", "natives": {"linux": "linux${arch}"},
     "extract": {"exclude": ["README"]}},
    {"name": "com.example:absent:1", "natives": {"linux": "natives-linux"}}
  ]})");
  platform::HostFacts linux_host = platform::HostFacts::windows_x86_64();
  linux_host.os = platform::OsFamily::Linux;
  linux_host.rule_os_name = "linux";

  auto jars = list_document_natives(libraries(), document, linux_host);
  ASSERT_TRUE(jars.ok()) << jars.error().full_text();
  ASSERT_EQ(jars->size(), 3u);
  EXPECT_EQ((*jars)[0].path, oddly_named);
  EXPECT_EQ((*jars)[0].exclude, std::vector<std::string>{"README"});
  EXPECT_EQ((*jars)[1].path, scanned);
  EXPECT_TRUE((*jars)[1].exclude.empty());
  EXPECT_EQ((*jars)[2].path, classic);
  EXPECT_EQ((*jars)[2].exclude, (std::vector<std::string>{"META-INF/", "debug/"}));

  fs::create_directories(natives());
  for (const NativesJar& jar : *jars)
    ASSERT_TRUE(extract_natives(jar.path, natives(), jar.exclude).ok()) << jar.path;
  EXPECT_EQ(tree(natives()), (std::vector<std::string>{"debugger.txt", "libglue.so", "liblwjgl.so",
                                                       "liblwjgl64.so"}));
  EXPECT_EQ(jar_paths(*jars), (std::vector<fs::path>{oddly_named, scanned, classic}));
}

TEST_F(NativesTest, UnreadableJarsAreErrorsNamingTheJar) {
  fs::create_directories(natives());
  Status missing = extract_natives(dir / "missing.jar", natives());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().short_text(),
            error_context_message(ErrorContext::Open, path_display(dir / "missing.jar")));

  ::launcher::testing::write_file(dir / "text.jar", "this is not a zip archive");
  Status not_zip = extract_natives(dir / "text.jar", natives());
  ASSERT_FALSE(not_zip.ok());
  EXPECT_EQ(not_zip.error().short_text(),
            error_context_message(ErrorContext::NativesArchive, path_display(dir / "text.jar")));
}

TEST_F(NativesTest, DamagedEntryStopsExtraction) {
  std::string content;
  for (int i = 0; i < 20000; ++i) content.push_back(static_cast<char>('a' + (i * 7919) % 26));
  fs::path jar = dir / "damaged-natives-windows.jar";
  testing::write_zip(jar, {{"a.dll", content}, {"b.dll", "B"}});
  std::string bytes = ::launcher::testing::read_file(jar);
  for (size_t i = 200; i < 240; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
  ::launcher::testing::write_file(jar, bytes);

  fs::create_directories(natives());
  Status status = extract_natives(jar, natives());
  ASSERT_FALSE(status.ok());
  // The archive's own error, with no context of ours around it.
  EXPECT_EQ(status.error().cause(), nullptr);
  EXPECT_FALSE(fs::exists(natives() / "b.dll"));
}

TEST(ZipArchive, KeepsPermissionBits) {
  ::launcher::testing::TempDir dir;
  testing::write_zip(dir / "r.zip", {{"bin/", "", Kind::Folder, 0755},
                                     {"bin/java", "#!", Kind::File, 0755},
                                     {"lib/x.so", "x", Kind::File, 0644}});
  auto zip = ZipArchive::open(dir / "r.zip", ErrorContext::RuntimeArchive);
  ASSERT_TRUE(zip.ok());
  std::vector<std::pair<std::string, bool>> seen;
  while (true) {
    auto entry = zip->next();
    ASSERT_TRUE(entry.ok());
    if (!*entry) break;
    seen.emplace_back((*entry)->name, (*entry)->executable());
  }
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{
                      {"bin/", true}, {"bin/java", true}, {"lib/x.so", false}}));
}

}  // namespace
}  // namespace launcher::game
