#include "platform/new_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "support/temp_dir.h"

namespace launcher::platform {
namespace {

namespace fs = std::filesystem;
using launcher::testing::read_file;
using launcher::testing::TempDir;
using launcher::testing::write_file;

TEST(NewFile, OnlyWhereNothingIsThere) {
  TempDir dir;
  write_file(dir / "target", "target bytes");
  write_file(dir / "file", "file bytes");
  fs::create_directory(dir / "folder");
  fs::create_symlink(dir / "target", dir / "link");
  fs::create_symlink(dir / "missing", dir / "dangling");
  for (const char* name : {"file", "folder", "link", "dangling"}) {
    SCOPED_TRACE(name);
    errno = 0;
    EXPECT_EQ(create_new_file(dir / name), nullptr);
    EXPECT_EQ(errno, EEXIST);
  }
  EXPECT_EQ(read_file(dir / "target"), "target bytes");
  EXPECT_EQ(read_file(dir / "file"), "file bytes");
  EXPECT_FALSE(fs::exists(dir / "missing"));

  std::FILE* fresh = create_new_file(dir / "fresh");
  ASSERT_NE(fresh, nullptr);
  ASSERT_GE(std::fputs("new", fresh), 0);
  std::fclose(fresh);
  EXPECT_EQ(read_file(dir / "fresh"), "new");
}

}  // namespace
}  // namespace launcher::platform
