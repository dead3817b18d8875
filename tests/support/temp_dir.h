// A temporary folder removed with its content when the test ends.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace launcher::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view rel) const { return path_ / rel; }

 private:
  std::filesystem::path path_;
};

// Writes bytes to a file, creating its parent folders.
void write_file(const std::filesystem::path& path, std::string_view bytes);
// Reads a whole file; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);
// Lower-case hex SHA-256 and SHA-1 of bytes.
std::string sha256_hex(std::string_view bytes);
std::string sha1_hex(std::string_view bytes);

}  // namespace launcher::testing
