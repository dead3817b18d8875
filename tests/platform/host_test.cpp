#include "platform/host.h"

#include <gtest/gtest.h>

namespace launcher::platform {
namespace {

TEST(HostFacts, WindowsX8664) {
  HostFacts facts = HostFacts::windows_x86_64();
  EXPECT_EQ(facts.os, OsFamily::Windows);
  EXPECT_EQ(facts.cpu, CpuFamily::X86_64);
  EXPECT_EQ(facts.rule_os_name, "windows");
  EXPECT_EQ(facts.rule_arch, "x86_64");
  EXPECT_EQ(facts.class_path_separator, ';');
  EXPECT_EQ(facts.java_executable, "javaw.exe");
  EXPECT_EQ(facts.java_console_executable, "java.exe");
}

TEST(HostFacts, CurrentHostIsThisBuild) {
  HostFacts facts = current_host();
#if defined(__linux__) && defined(__x86_64__)
  EXPECT_EQ(facts.os, OsFamily::Linux);
  EXPECT_EQ(facts.cpu, CpuFamily::X86_64);
  EXPECT_EQ(facts.rule_os_name, "linux");
  EXPECT_EQ(facts.rule_arch, "x86_64");
  EXPECT_EQ(facts.class_path_separator, ':');
  EXPECT_EQ(facts.java_executable, "java");
#endif
  EXPECT_FALSE(facts.rule_os_name.empty());
  EXPECT_FALSE(facts.rule_arch.empty());
}

}  // namespace
}  // namespace launcher::platform
