#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace launcher::platform {
namespace {

namespace fs = std::filesystem;

std::size_t entries_in(const fs::path& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {}));
}

unsigned mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

TEST(AtomicFileTest, WritesAndReplacesWholeFilesLeavingNoTemporaryBehind) {
  testing::TempDir dir;
  const fs::path target = dir / "settings.json";
  ASSERT_TRUE(write_file_atomic(target, "first version, longer than the second").ok());
  EXPECT_EQ(testing::read_file(target), "first version, longer than the second");
  ASSERT_TRUE(write_file_atomic(target, "second").ok());
  EXPECT_EQ(testing::read_file(target), "second");
  ASSERT_TRUE(write_file_atomic(target, "").ok());
  EXPECT_EQ(testing::read_file(target), "");
  EXPECT_EQ(entries_in(dir.path()), 1u);
}

TEST(AtomicFileTest, SetsTheRequestedModeWhateverTheUmask) {
  testing::TempDir dir;
  const mode_t old_mask = ::umask(0);
  ASSERT_TRUE(write_file_atomic(dir / "plain", "x").ok());
  ASSERT_TRUE(write_file_atomic(dir / "secret", "x", 0600).ok());
  ::umask(0077);
  ASSERT_TRUE(write_file_atomic(dir / "shared", "x", 0644).ok());
  ::umask(old_mask);
  EXPECT_EQ(mode_of(dir / "plain"), 0666u);
  EXPECT_EQ(mode_of(dir / "secret"), 0600u);
  EXPECT_EQ(mode_of(dir / "shared"), 0644u);
  // A secret replacing a readable file does not inherit the old mode.
  ASSERT_TRUE(write_file_atomic(dir / "plain", "y", 0600).ok());
  EXPECT_EQ(mode_of(dir / "plain"), 0600u);
}

TEST(AtomicFileTest, FailuresNameTheFileAndKeepTheOldContent) {
  testing::TempDir dir;
  auto missing = write_file_atomic(dir / "no-such-folder" / "file", "x");
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().is_not_found());
  EXPECT_NE(missing.error().short_text().find("no-such-folder"), std::string::npos);

  // A folder in the way: the rename fails, the folder and its content stay, no temporary.
  const fs::path blocked = dir / "blocked";
  fs::create_directories(blocked / "inner");
  auto replaced = write_file_atomic(blocked, "x");
  ASSERT_FALSE(replaced.ok());
  EXPECT_EQ(replaced.error().short_text(), "Не удалось заменить " + blocked.string());
  EXPECT_TRUE(fs::is_directory(blocked / "inner"));
  EXPECT_EQ(entries_in(dir.path()), 1u);
}

}  // namespace
}  // namespace launcher::platform
