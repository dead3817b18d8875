// Writes small ZIP archives for tests with libarchive's writer.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace launcher::game::testing {

struct ZipItem {
  enum class Kind { File, Folder, Symlink };
  std::string name;
  std::string content;  // file content, or the link target
  Kind kind = Kind::File;
  unsigned mode = 0644;
};

void write_zip(const std::filesystem::path& path, const std::vector<ZipItem>& items);

}  // namespace launcher::game::testing
