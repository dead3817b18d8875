#include "platform/file_lock.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace launcher::platform {
namespace {

namespace fs = std::filesystem;
using launcher::testing::TempDir;

// Each holder opens the file on its own, so holders in one process keep apart as holders
// in two processes do.
TEST(FileLock, OneHolderAtATimeWithItsNote) {
  TempDir dir;
  const fs::path path = dir / ".folder.lock";
  EXPECT_EQ(file_lock_note(path), "");
  {
    auto first = FileLock::try_acquire(path, "installing");
    ASSERT_TRUE(first.ok()) << first.error().full_text();
    ASSERT_TRUE(first->has_value());
    EXPECT_EQ(file_lock_note(path), "installing");
    auto second = FileLock::try_acquire(path, "launching");
    ASSERT_TRUE(second.ok());
    EXPECT_FALSE(second->has_value());
    EXPECT_EQ(file_lock_note(path), "installing");
  }
  EXPECT_EQ(file_lock_note(path), "");  // let go: no holder to name
  auto again = FileLock::try_acquire(path, "launching");
  ASSERT_TRUE(again.ok());
  EXPECT_TRUE(again->has_value());
}

TEST(FileLock, NeverThroughALink) {
  TempDir dir;
  fs::create_symlink(dir / "elsewhere", dir / ".folder.lock");
  auto lock = FileLock::try_acquire(dir / ".folder.lock", "note");
  ASSERT_FALSE(lock.ok());
  EXPECT_NE(lock.error().full_text().find(".folder.lock"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "elsewhere"));
}

}  // namespace
}  // namespace launcher::platform
