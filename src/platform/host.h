// Facts about the computer the game runs on, as plain values.
//
// Version documents describe libraries, natives and arguments for several systems; the
// game layer decides what applies by comparing with these facts. They are values so
// that the rules of another host (Windows on x86-64) can be checked anywhere.
#pragma once

#include <string>

namespace launcher::platform {

// Operating-system families named by natives jars and their tokens.
enum class OsFamily { Windows, MacOs, Linux };
// Processor architectures named by natives jars and their tokens.
enum class CpuFamily { X86_64, Arm64, X86, Arm32 };

struct HostFacts {
  OsFamily os = OsFamily::Windows;
  CpuFamily cpu = CpuFamily::X86_64;
  // The words version-document rules use for this host ("os"."name", "os"."arch").
  std::string rule_os_name;
  std::string rule_arch;
  // Separator of entries in a Java class path.
  char class_path_separator = ';';
  // The Java executable started without a console and the one with a console.
  std::string java_executable;
  std::string java_console_executable;

  static HostFacts windows_x86_64();
};

// The facts of the computer this program was built for.
HostFacts current_host();

}  // namespace launcher::platform
