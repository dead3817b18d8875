#include "sync/instance_lock.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace launcher::sync {
namespace {

TEST(InstanceLock, SecondInstallOfTheSameFoldersIsRefused) {
  launcher::testing::TempDir dir;
  const auto version = dir / "versions/s1";
  const auto instance = dir / "instances/s1";
  {
    auto first = lock_instance_folders({version, instance});
    ASSERT_TRUE(first.ok());
    // Another spelling of the same folder is the same folder.
    auto second = lock_instance_folders({dir / "other", dir / "instances/./s1/"});
    ASSERT_FALSE(second.ok());
    EXPECT_NE(second.error().message().find("уже идёт"), std::string::npos);
    // The refused attempt claimed nothing.
    EXPECT_TRUE(lock_instance_folders({dir / "other"}).ok());
    EXPECT_TRUE(lock_instance_folders({dir / "versions/s2", dir / "instances/s2"}).ok());
  }
  EXPECT_TRUE(lock_instance_folders({version, instance}).ok());
}

}  // namespace
}  // namespace launcher::sync
