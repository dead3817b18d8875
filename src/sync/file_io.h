// Small file helpers shared by the engine: C stdio on a filesystem path, and the
// metadata the fast path compares.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/error.h"

namespace launcher::sync {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// fopen on a path in its native encoding; errno tells why it failed.
FileHandle open_file(const std::filesystem::path& path, const char* mode);

// The whole content of a file.
Result<std::string> read_whole_file(const std::filesystem::path& path);

// What one look at a file's metadata tells.
struct FileStat {
  bool present = false;  // metadata could be read (a file or a folder)
  bool is_file = false;
  std::uint64_t size = 0;
  std::optional<std::uint64_t> modified_unix_ms;  // none before 1970 or when unreadable
};

FileStat stat_file(const std::filesystem::path& path);

// Milliseconds since 1970, saturating; none for times before 1970.
std::optional<std::uint64_t> unix_ms(std::filesystem::file_time_type time);

}  // namespace launcher::sync
