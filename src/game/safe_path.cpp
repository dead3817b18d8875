#include "game/safe_path.h"

namespace launcher::game {

bool path_exists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::status(path, ec));
}

std::filesystem::path utf8_path(std::string_view text) {
  std::u8string u8(text.begin(), text.end());
  return std::filesystem::path(u8);
}

std::vector<std::string> safe_components(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\') return {};
  // ":" covers drive letters ("C:x" is drive-relative on Windows) and NTFS streams.
  if (name.find('\0') != std::string_view::npos || name.find(':') != std::string_view::npos) {
    return {};
  }
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(start, end - start);
    if (part == "..") return {};
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = end + 1;
  }
  return parts;
}

bool is_safe_relative_path(std::string_view name) {
  return !safe_components(name).empty();
}

bool is_safe_folder_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

}  // namespace launcher::game
