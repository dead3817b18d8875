#include "platform/append_file.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace launcher::platform {
namespace {

using testing::read_file;
using testing::TempDir;

TEST(AppendFile, CreatesThenAppendsBytesUnchanged) {
  TempDir dir;
  const auto path = dir / "out.log";
  ASSERT_TRUE(append_file(path, "first\n").ok());
  ASSERT_TRUE(append_file(path, "two\nlines\n").ok());
  ASSERT_TRUE(append_file(path, "").ok());
  EXPECT_EQ(read_file(path), "first\ntwo\nlines\n");
}

TEST(AppendFile, OpenFailureNamesThePath) {
  TempDir dir;
  const auto path = dir / "missing-folder" / "out.log";
  Status result = append_file(path, "x\n");
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().short_text().find(path.string()), std::string::npos);
  EXPECT_TRUE(result.error().is_not_found());
}

}  // namespace
}  // namespace launcher::platform
