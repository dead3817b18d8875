// One metadata read of a path: what the install's fast path compares, in one system call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace launcher::platform {

struct FileMetadata {
  bool present = false;  // the metadata could be read (a file, a folder or anything else)
  bool is_file = false;
  bool is_directory = false;
  std::uint64_t size = 0;
  // Milliseconds since 1970-01-01 UTC; none for earlier times.
  std::optional<std::uint64_t> modified_unix_ms;
};

// Follows symbolic links, as opening the file would.
FileMetadata file_metadata(const std::filesystem::path& path);

// The file a program name starts: the name itself when it holds a "/", else the first
// executable file of that name in the folders of PATH; none when there is none.
std::optional<std::filesystem::path> find_program(const std::string& program);

}  // namespace launcher::platform
