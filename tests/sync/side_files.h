// The side files that verified writes left in a folder.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "sync/verified_write.h"

namespace launcher::sync::testing {

inline std::vector<std::string> side_files_in(const std::filesystem::path& folder) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (is_side_file_name(name)) found.push_back(name);
  }
  return found;
}

}  // namespace launcher::sync::testing
