#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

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
  // The file being saved, not the temporary beside it.
  EXPECT_EQ(missing.error().short_text(),
            "Не удалось записать " + (dir / "no-such-folder" / "file").string());

  // A folder in the way: the rename fails, the folder and its content stay, no temporary.
  const fs::path blocked = dir / "blocked";
  fs::create_directories(blocked / "inner");
  auto replaced = write_file_atomic(blocked, "x");
  ASSERT_FALSE(replaced.ok());
  EXPECT_EQ(replaced.error().short_text(), "Не удалось заменить " + blocked.string());
  EXPECT_TRUE(fs::is_directory(blocked / "inner"));
  EXPECT_EQ(entries_in(dir.path()), 1u);
}

// The process id of a process that has ended.
pid_t ended_process() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

// A kill in the middle of saves leaves temporaries; the next save of that file removes
// those of writers that are gone, and nothing else.
TEST(AtomicFileTest, TheNextSaveRemovesLeftoverTemporariesOfGoneWritersOnly) {
  testing::TempDir dir;
  const std::string gone = std::to_string(ended_process());
  const std::string self = std::to_string(::getpid());
  std::vector<std::string> leftovers;
  for (int i = 0; i < 200; ++i)
    leftovers.push_back(".settings.json.tmp-" + gone + "-" + std::to_string(i) + "-123456");
  leftovers.push_back(".settings.json.tmp-" + self + "-999999-1");  // ours, not being written
  const std::vector<std::string> kept = {
      ".settings.json.tmp-1-0-1",                 // a live process's (init)
      ".profile.json.tmp-" + gone + "-0-1",       // another file's
      ".settings.json.tmp-" + gone + "-0",        // not our pattern
      ".settings.json.tmp-" + gone + "-0-1.bak",  // not our pattern
      "settings.json.tmp-" + gone + "-0-1",       // not our pattern
  };
  for (const auto& name : leftovers) testing::write_file(dir / name, "half");
  for (const auto& name : kept) testing::write_file(dir / name, "other");

  ASSERT_TRUE(write_file_atomic(dir / "settings.json", "{}").ok());
  for (const auto& name : leftovers) EXPECT_FALSE(fs::exists(dir / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(dir / name)) << name;
  EXPECT_EQ(entries_in(dir.path()), kept.size() + 1);
}

}  // namespace
}  // namespace launcher::platform
