// A Java runtime archive for tests: a gzip-compressed tar whose top folder holds
// bin/java, a small shell script.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "support/temp_dir.h"

namespace launcher::flows::testing {

// "#!/bin/sh" followed by `body`.
inline std::string runtime_archive(const std::string& body) {
  launcher::testing::TempDir work;
  const std::filesystem::path java = work / "jdk-21-jre/bin/java";
  launcher::testing::write_file(java, "#!/bin/sh\n" + body + "\n");
  std::filesystem::permissions(java, std::filesystem::perms::owner_all |
                                         std::filesystem::perms::group_read |
                                         std::filesystem::perms::group_exec);
  launcher::testing::write_file(work / "jdk-21-jre/release", "JAVA_VERSION=\"21.0.5\"\n");
  const std::filesystem::path archive = work / "runtime.tar.gz";
  const std::string command =
      "tar -czf '" + archive.string() + "' -C '" + work.path().string() + "' jdk-21-jre";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("tar failed: " + command);
  return launcher::testing::read_file(archive);
}

}  // namespace launcher::flows::testing
