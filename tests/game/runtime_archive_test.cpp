#include "game/runtime_archive.h"

#include <gtest/gtest.h>

#include <chrono>

#include "support/temp_dir.h"
#include "zip_fixture.h"

namespace launcher::game {
namespace {

namespace fs = std::filesystem;
using ::launcher::testing::read_file;
using ::launcher::testing::TempDir;
using ::launcher::testing::write_file;
using testing::tree;
using testing::ZipItem;
using Kind = ZipItem::Kind;

bool is_executable(const fs::path& file) {
  return (fs::status(file).permissions() & fs::perms::owner_exec) != fs::perms::none;
}

unsigned mode_of(const fs::path& file) {
  return static_cast<unsigned>(fs::status(file).permissions()) & 07777;
}

int64_t unix_mtime(const fs::path& file) {
  auto sys = std::chrono::file_clock::to_sys(fs::last_write_time(file));
  return std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count();
}

// Bytes that do not compress, so an archive can be cut inside one entry.
std::string noise(size_t size) {
  std::string out;
  uint32_t x = 12345;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245 + 12345;
    out.push_back(static_cast<char>(x >> 24));
  }
  return out;
}

TEST(StripFirstComponent, DropsTheTopFolder) {
  struct Case {
    const char* path;
    std::optional<std::string> expected;
  } cases[] = {
      {"jdk-21/bin/java", "bin/java"},
      {"jdk-21\\bin\\javaw.exe", "bin/javaw.exe"},
      {"jdk-21/bin/", "bin"},
      {"jdk-21/", std::nullopt},
      {"jdk-21", std::nullopt},
      {"", std::nullopt},
      {"release", std::nullopt},
      {"jdk//lib///modules", "lib/modules"},
      {"./jdk/bin", "jdk/bin"},
      {"jdk/./bin", "./bin"},
      {"jdk/../x", "../x"},  // kept here; extraction refuses it
  };
  for (const Case& c : cases) EXPECT_EQ(strip_first_component(c.path), c.expected) << c.path;
}

class RuntimeArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(target()); }
  fs::path target() const { return dir / "runtime"; }
  fs::path outside() const { return dir / "outside"; }
  TempDir dir;
};

TEST_F(RuntimeArchiveTest, ZipLandsBelowTheTargetWithExecutableBits) {
  const fs::path zip = dir / "jre.zip";
  testing::write_zip(zip, {
                              {"jdk-21.0.5+11-jre/", "", Kind::Folder, 0755},
                              {"jdk-21.0.5+11-jre/bin/", "", Kind::Folder, 0755},
                              {"jdk-21.0.5+11-jre/bin/java", "#!java", Kind::File, 0755},
                              {"jdk-21.0.5+11-jre/bin/javaw.exe", "MZ", Kind::File, 0644},
                              {"jdk-21.0.5+11-jre/lib/modules", "modules", Kind::File, 0644},
                              {"jdk-21.0.5+11-jre\\lib\\server\\jvm.dll", "dll"},
                              {"jdk-21.0.5+11-jre/bin/setuid", "s", Kind::File, 04777},
                              {"jdk-21.0.5+11-jre/conf/empty/", "", Kind::Folder},
                              {"release", "at the top"},
                          });
  ASSERT_TRUE(extract_zip_archive(zip, target()).ok());
  EXPECT_EQ(tree(target()), (std::vector<std::string>{"bin/java", "bin/javaw.exe", "bin/setuid",
                                                      "lib/modules", "lib/server/jvm.dll"}));
  EXPECT_TRUE(fs::is_directory(target() / "conf/empty"));
  EXPECT_EQ(read_file(target() / "bin/java"), "#!java");
  EXPECT_EQ(read_file(target() / "lib/server/jvm.dll"), "dll");
  EXPECT_EQ(mode_of(target() / "bin/java"), 0755u);
  EXPECT_EQ(mode_of(target() / "bin/javaw.exe"), 0644u);
  EXPECT_EQ(mode_of(target() / "bin/setuid"), 0755u);  // no set-id, group or other write
}

TEST_F(RuntimeArchiveTest, ZipEntriesOfEveryReadableMethod) {
  const std::string text(5000, 'j');
  const std::string binary = noise(3000);
  const fs::path zip = dir / "methods.zip";
  testing::write_raw_zip(zip, {
                                  {"jdk/bin/java", binary, testing::ZipMethod::Zstd, 0755},
                                  {"jdk/lib/zstd.txt", text, testing::ZipMethod::Zstd},
                                  {"jdk/lib/bzip2.txt", text, testing::ZipMethod::Bzip2},
                                  {"jdk/bin/jspawnhelper", binary, testing::ZipMethod::Bzip2, 0755},
                                  {"jdk/lib/deflate.txt", text, testing::ZipMethod::Deflate},
                                  {"jdk/lib/stored.txt", text, testing::ZipMethod::Stored},
                              });
  ASSERT_TRUE(extract_zip_archive(zip, target()).ok());
  EXPECT_EQ(read_file(target() / "bin/java"), binary);
  EXPECT_EQ(read_file(target() / "bin/jspawnhelper"), binary);
  for (const char* name : {"zstd.txt", "bzip2.txt", "deflate.txt", "stored.txt"}) {
    EXPECT_EQ(read_file(target() / "lib" / name), text) << name;
    EXPECT_FALSE(is_executable(target() / "lib" / name)) << name;
  }
  EXPECT_TRUE(is_executable(target() / "bin/java"));
  EXPECT_TRUE(is_executable(target() / "bin/jspawnhelper"));
}

TEST_F(RuntimeArchiveTest, UnreadableZipEntryMethodFailsTheExtraction) {
  // This libarchive cannot read Deflate64; the runtime must not come out half written
  // while the extraction reports success.
  const fs::path zip = dir / "deflate64.zip";
  testing::write_raw_zip(zip, {{"jdk/bin/java", "#!java", testing::ZipMethod::Deflate, 0755},
                               {"jdk/lib/modules", noise(100), testing::ZipMethod::Deflate64}});
  Status status = extract_zip_archive(zip, target());
  if (status.ok()) {
    EXPECT_EQ(read_file(target() / "lib/modules"), noise(100)) << "a reader with Deflate64";
    GTEST_SKIP() << "this libarchive reads Deflate64";
  }
  EXPECT_EQ(status.error().cause(), nullptr);  // the archive's own error
  EXPECT_EQ(read_file(target() / "bin/java"), "#!java");
}

TEST_F(RuntimeArchiveTest, HostileZipEntriesStayInside) {
  fs::create_directories(outside());
  write_file(outside() / "victim", "untouched");
  // A link already in the folder is neither followed nor written through.
  fs::create_directory_symlink(outside(), target() / "pre");
  fs::create_symlink(outside() / "victim", target() / "victim");
  write_file(target() / "bin/java", "old runtime");

  const fs::path zip = dir / "evil.zip";
  testing::write_zip(zip, {
                              {"../escape", "x"},
                              {"../jdk/escape", "x"},
                              {"jdk/../../escape", "x"},
                              {"jdk/sub/../../../escape", "x"},
                              {(outside() / "absolute").string(), "x"},
                              {"/jdk/rooted", "x"},
                              {"C:/jdk/drive", "x"},
                              {"C:jdk/drive-relative", "x"},
                              {"jdk\\..\\..\\backslash", "x"},
                              {"\\\\server\\share\\unc", "x"},
                              {"jdk/stream:evil", "x"},
                              {"jdk/link", outside().string(), Kind::Symlink},
                              {"jdk/link/through", "t"},
                              {"jdk/pre/x", "x"},
                              {"jdk/victim", "replaced"},
                              {"jdk/bin/java", "new runtime", Kind::File, 0755},
                          });
  ASSERT_TRUE(extract_zip_archive(zip, target()).ok());
  EXPECT_EQ(tree(target()),
            (std::vector<std::string>{"L:pre", "bin/java", "link/through", "victim"}));
  EXPECT_FALSE(fs::is_symlink(target() / "link"));
  EXPECT_EQ(read_file(target() / "victim"), "replaced");
  EXPECT_EQ(read_file(target() / "bin/java"), "new runtime");
  EXPECT_EQ(tree(outside()), (std::vector<std::string>{"victim"}));
  EXPECT_EQ(read_file(outside() / "victim"), "untouched");
  EXPECT_FALSE(fs::exists(dir / "escape"));
  EXPECT_FALSE(fs::exists(dir.path().parent_path() / "escape"));
}

TEST_F(RuntimeArchiveTest, UnreadableArchivesAreErrorsNamingThem) {
  for (auto extract : {&extract_zip_archive, &extract_tar_gz}) {
    Status missing = extract(dir / "missing.archive", target());
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().short_text(),
              error_context_message(ErrorContext::Open, path_display(dir / "missing.archive")));

    write_file(dir / "text.archive", "this is no archive at all");
    Status garbage = extract(dir / "text.archive", target());
    ASSERT_FALSE(garbage.ok());
    EXPECT_EQ(
        garbage.error().short_text(),
        error_context_message(ErrorContext::RuntimeArchive, path_display(dir / "text.archive")));
  }
}

TEST_F(RuntimeArchiveTest, TarGzKeepsModesAndTimesAndSkipsLinks) {
  fs::create_directories(outside());
  const fs::path tgz = dir / "jre.tar.gz";
  testing::write_tar_gz(
      tgz, {
               {"jdk-21.0.5+11-jre/", "", Kind::Folder, 0755},
               {"jdk-21.0.5+11-jre/bin/java", "#!java", Kind::File, 0755, 1600000000},
               {"jdk-21.0.5+11-jre/lib/jspawnhelper", "helper", Kind::File, 06755},
               {"jdk-21.0.5+11-jre/lib/modules", "modules", Kind::File, 0444},
               {"jdk-21.0.5+11-jre/legal/java.base/LICENSE", "GPL"},
               // Some JDK builds link legal notices to java.base; they are not needed to run.
               {"jdk-21.0.5+11-jre/legal/java.sql/LICENSE", "../java.base/LICENSE", Kind::Symlink},
               {"jdk-21.0.5+11-jre/escape-link", outside().string(), Kind::Symlink},
               {"jdk-21.0.5+11-jre/escape-link/through", "x"},
               {"jdk-21.0.5+11-jre/lib/hard", "jdk-21.0.5+11-jre/bin/java", Kind::Hardlink},
               {"jdk-21.0.5+11-jre/../escape", "x"},
               {"jdk-21.0.5+11-jre/lib/../../escape", "x"},
               {"../jdk/escape", "x"},
               {"release", "at the top"},
           });
  ASSERT_TRUE(extract_tar_gz(tgz, target()).ok());
  EXPECT_EQ(tree(target()),
            (std::vector<std::string>{"bin/java", "escape-link/through", "legal/java.base/LICENSE",
                                      "lib/jspawnhelper", "lib/modules"}));
  EXPECT_EQ(read_file(target() / "bin/java"), "#!java");
  EXPECT_EQ(mode_of(target() / "bin/java"), 0755u);
  EXPECT_EQ(mode_of(target() / "lib/jspawnhelper"), 0755u);
  EXPECT_EQ(mode_of(target() / "lib/modules"), 0644u);  // still ours to replace
  EXPECT_EQ(unix_mtime(target() / "bin/java"), 1600000000);
  EXPECT_EQ(unix_mtime(target() / "lib/modules"), 1700000000);
  EXPECT_TRUE(tree(outside()).empty());
  EXPECT_FALSE(fs::exists(dir / "escape"));
  EXPECT_FALSE(fs::exists(dir / "jdk"));
}

TEST_F(RuntimeArchiveTest, TarGzReplacesAnExistingFile) {
  write_file(target() / "bin/java", "an older runtime's launcher, longer than the new one");
  const fs::path tgz = dir / "jre.tgz";
  testing::write_tar_gz(tgz, {{"jdk/bin/java", "new", Kind::File, 0755}});
  ASSERT_TRUE(extract_tar_gz(tgz, target()).ok());
  EXPECT_EQ(read_file(target() / "bin/java"), "new");
  EXPECT_TRUE(is_executable(target() / "bin/java"));
}

TEST_F(RuntimeArchiveTest, TruncatedGzipStopsAndKeepsWhatWasWritten) {
  const fs::path tgz = dir / "cut.tar.gz";
  testing::write_tar_gz(tgz, {{"jdk/bin/java", "#!java", Kind::File, 0755},
                              {"jdk/lib/modules", noise(200000)},
                              {"jdk/lib/after", "after"}});
  std::string bytes = read_file(tgz);
  write_file(tgz, bytes.substr(0, bytes.size() / 2));

  Status status = extract_tar_gz(tgz, target());
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().cause(), nullptr);  // the reader's own error, no context
  EXPECT_EQ(read_file(target() / "bin/java"), "#!java");
  EXPECT_FALSE(fs::exists(target() / "lib/after"));
}

}  // namespace
}  // namespace launcher::game
