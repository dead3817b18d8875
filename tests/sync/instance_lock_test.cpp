#include "sync/instance_lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/temp_dir.h"

namespace launcher::sync {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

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

// An install is never waited for; a launch's preparation is, for a bounded time, with
// messages while waiting.
TEST(InstanceLock, WhoWaitsForWhom) {
  struct Case {
    InstanceUse holder;
    InstanceUse comer;
    const char* says;  // empty: waits
  } cases[] = {
      {InstanceUse::Install, InstanceUse::Install, "уже идёт"},
      {InstanceUse::Install, InstanceUse::Launch, "устанавливается"},
      {InstanceUse::Launch, InstanceUse::Install, ""},
      {InstanceUse::Launch, InstanceUse::Launch, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.says) + " " + std::to_string(int(c.holder)) +
                 std::to_string(int(c.comer)));
    launcher::testing::TempDir dir;
    const auto folder = dir / "versions/s1";
    auto held = lock_instance_folders({folder}, c.holder);
    ASSERT_TRUE(held.ok());
    std::vector<std::string> messages;
    LockWait wait;
    wait.limit = 400ms;
    wait.report_every = 100ms;
    wait.waiting = [&](const std::string& m) { messages.push_back(m); };
    const auto start = std::chrono::steady_clock::now();
    auto comer = lock_instance_folders({folder}, c.comer, wait);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(comer.ok());
    const std::string text = comer.error().message();
    EXPECT_NE(text.find(folder.string()), std::string::npos) << text;
    if (*c.says != 0) {
      EXPECT_NE(text.find(c.says), std::string::npos) << text;
      EXPECT_TRUE(messages.empty());
      EXPECT_LT(took, 400ms);
    } else {
      EXPECT_NE(text.find("подготовка запуска"), std::string::npos) << text;
      EXPECT_GE(took, 400ms);
      ASSERT_FALSE(messages.empty());
      EXPECT_NE(messages[0].find("подготовка запуска"), std::string::npos) << messages[0];
    }
  }
}

TEST(InstanceLock, AWaitEndsWhenTheHolderLetsGo) {
  launcher::testing::TempDir dir;
  const auto folder = dir / "runtime/java";
  auto held = lock_folders({folder}, "идёт загрузка Java", LockWait{});
  ASSERT_TRUE(held.ok());
  std::thread release([&] {
    std::this_thread::sleep_for(200ms);
    *held = FolderLocks();
  });
  LockWait wait;
  wait.limit = 20s;
  auto next = lock_folders({folder}, "идёт загрузка Java", wait);
  release.join();
  EXPECT_TRUE(next.ok());
}

TEST(InstanceLock, AnInstallInProgressIsToldWithoutCreatingAnything) {
  launcher::testing::TempDir dir;
  const auto folder = dir / "game/versions/common/s1";
  EXPECT_FALSE(install_in_progress(folder).has_value());
  EXPECT_FALSE(fs::exists(dir / "game"));
  {
    auto held = lock_instance_folders({folder});
    ASSERT_TRUE(held.ok());
    auto told = install_in_progress(folder);
    ASSERT_TRUE(told.has_value());
    EXPECT_NE(told->message().find("устанавливается"), std::string::npos);
  }
  EXPECT_FALSE(install_in_progress(folder).has_value());
  auto launching = lock_instance_folders({folder}, InstanceUse::Launch);
  ASSERT_TRUE(launching.ok());
  EXPECT_FALSE(install_in_progress(folder).has_value());
}

}  // namespace
}  // namespace launcher::sync
