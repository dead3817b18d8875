#include "platform/java_probe.h"

#include <gtest/gtest.h>

#include <chrono>

namespace launcher::platform {
namespace {

using namespace std::chrono_literals;

TEST(RunProbe, CollectsBothStreams) {
  auto out = run_probe("/bin/sh", {"-c", "echo out; echo err >&2; exit 3"}, 10s);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->standard_output, "out\n");
  EXPECT_EQ(out->standard_error, "err\n");
}

TEST(RunProbe, KeepsReadingPastTheLimit) {
  // The child would block on a full pipe if the reader stopped at the limit.
  auto out = run_probe("/bin/sh", {"-c", "head -c 1000000 /dev/zero; echo done >&2"}, 30s, 1000);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->standard_output, std::string(1000, '\0'));
  EXPECT_EQ(out->standard_error, "done\n");
}

TEST(RunProbe, StandardInputIsEmpty) {
  auto out = run_probe("/bin/sh", {"-c", "cat; echo end"}, 10s);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->standard_output, "end\n");
}

TEST(RunProbe, GivesUpOnAProgramThatDoesNotEnd) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(run_probe("/bin/sh", {"-c", "echo started; exec sleep 60"}, 300ms));
  // Bounded: the wait ends long before the program would.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
}

}  // namespace
}  // namespace launcher::platform
