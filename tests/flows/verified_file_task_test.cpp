#include "flows/verified_file_task.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <vector>

#include "shell/shell_fixture.h"
#include "support/temp_dir.h"

namespace launcher::flows {
namespace {

namespace fs = std::filesystem;
using launcher::testing::read_file;
using launcher::testing::sha256_hex;
using launcher::testing::TempDir;
using launcher::testing::write_file;
using shell::testing::names_in;

Status run(VerifiedFileTask task) {
  return start_verified_file_task(desktop::shared_runtime(), std::move(task)).get();
}

TEST(VerifiedFileTask, WritesWithOrWithoutAChecksum) {
  TempDir dir;
  fs::path unchecked = dir / "a" / "b" / "unchecked.bin";
  ASSERT_TRUE(run({unchecked, "unchecked.bin", "", "any bytes"}).ok());
  EXPECT_EQ(read_file(unchecked), "any bytes");

  fs::path checked = dir / "checked.jar";
  write_file(checked, "old");
  ASSERT_TRUE(run({checked, "checked.jar", sha256_hex("new content"), "new content"}).ok());
  EXPECT_EQ(read_file(checked), "new content");
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"a", "checked.jar"}));
}

TEST(VerifiedFileTask, AMismatchLeavesTheTargetAndNoSideFile) {
  TempDir dir;
  fs::path target = dir / "mods" / "mod.jar";
  write_file(target, "before");
  Status failed = run({target, "mods/mod.jar", sha256_hex("something else"), "downloaded"});
  ASSERT_FALSE(failed.ok());
  EXPECT_NE(failed.error().full_text().find("mods/mod.jar"), std::string::npos)
      << failed.error().full_text();
  EXPECT_EQ(read_file(target), "before");
  EXPECT_EQ(names_in(target.parent_path()), (std::set<std::string>{"mod.jar"}));
}

TEST(VerifiedFileTask, TargetsThatDifferOnlyInExtensionRunSideBySide) {
  TempDir dir;
  std::vector<std::future<Status>> running;
  std::vector<std::pair<fs::path, std::string>> files;
  for (int i = 0; i < 8; ++i) {
    for (const char* ext : {".jar", ".json", ".txt"}) {
      fs::path target = dir / ("file" + std::to_string(i) + ext);
      std::string content(100000 + i, static_cast<char>('a' + i));
      content += ext;
      files.emplace_back(target, content);
      running.push_back(start_verified_file_task(
          desktop::shared_runtime(), {target, target.filename(), sha256_hex(content), content}));
    }
  }
  for (auto& result : running) EXPECT_TRUE(result.get().ok());
  for (const auto& [target, content] : files) EXPECT_EQ(read_file(target), content) << target;
  EXPECT_EQ(names_in(dir.path()).size(), files.size());
}

}  // namespace
}  // namespace launcher::flows
