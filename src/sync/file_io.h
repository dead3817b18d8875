// Small file helpers shared by the engine: C stdio on a filesystem path.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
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

}  // namespace launcher::sync
