#include "platform/thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>

namespace launcher::platform {
namespace {

constexpr std::size_t kEightMiB = 8 * 1024 * 1024;

TEST(RunOnThreadWithStack, RunsOnANewNamedThreadWithTheStackAndJoinsIt) {
  std::thread::id caller = std::this_thread::get_id();
  std::thread::id inside;
  std::string name;
  std::size_t stack = 0;
  bool finished = false;
  Status status = run_on_thread_with_stack("launcher-context-builder", kEightMiB, [&] {
    inside = std::this_thread::get_id();
    name = current_thread_name();
    stack = current_thread_stack_size();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    finished = true;
  });
  ASSERT_TRUE(status.ok()) << status.error().full_text();
  EXPECT_TRUE(finished);  // waited for
  EXPECT_NE(inside, caller);
  EXPECT_EQ(name, "launcher-contex");  // the OS keeps 15 bytes
  EXPECT_EQ(stack, kEightMiB);
}

TEST(RunOnThreadWithStack, ShortNamesAreKeptWhole) {
  std::string name;
  ASSERT_TRUE(
      run_on_thread_with_stack("worker", kEightMiB, [&] { name = current_thread_name(); }).ok());
  EXPECT_EQ(name, "worker");
}

TEST(RunOnThreadWithStack, AStackThatCannotBeHadFailsWithoutRunning) {
  bool ran = false;
  Status status = run_on_thread_with_stack("huge", std::numeric_limits<std::size_t>::max() / 4,
                                           [&] { ran = true; });
  ASSERT_FALSE(status.ok());
  EXPECT_FALSE(status.error().message().empty());
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace launcher::platform
