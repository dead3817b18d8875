#include "platform/host.h"

namespace launcher::platform {

HostFacts HostFacts::windows_x86_64() {
  HostFacts facts;
  facts.os = OsFamily::Windows;
  facts.cpu = CpuFamily::X86_64;
  facts.rule_os_name = "windows";
  facts.rule_arch = "x86_64";
  facts.class_path_separator = ';';
  facts.java_executable = "javaw.exe";
  facts.java_console_executable = "java.exe";
  return facts;
}

HostFacts current_host() {
#if defined(_WIN32)
  HostFacts facts = HostFacts::windows_x86_64();
#else
  HostFacts facts;
#if defined(__APPLE__)
  facts.os = OsFamily::MacOs;
  facts.rule_os_name = "osx";
#else
  facts.os = OsFamily::Linux;
  facts.rule_os_name = "linux";
#endif
  facts.class_path_separator = ':';
  // No console/window distinction outside Windows.
  facts.java_executable = "java";
  facts.java_console_executable = "java";
#endif

#if defined(__aarch64__) || defined(_M_ARM64)
  facts.cpu = CpuFamily::Arm64;
  facts.rule_arch = "arm64";
#elif defined(__i386__) || defined(_M_IX86)
  facts.cpu = CpuFamily::X86;
  facts.rule_arch = "x86";
#elif defined(__arm__) || defined(_M_ARM)
  facts.cpu = CpuFamily::Arm32;
  facts.rule_arch = "arm32";
#else  // x86-64
  facts.cpu = CpuFamily::X86_64;
  facts.rule_arch = "x86_64";
#endif
  return facts;
}

}  // namespace launcher::platform
