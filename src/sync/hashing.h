// SHA-256 of a file on disk, read in fixed chunks. Blocking: run it off the async workers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/error.h"

namespace launcher::sync {

struct FileDigest {
  std::string hex;  // 64 lower-case hex digits
  std::uint64_t bytes = 0;
};

inline constexpr std::size_t kHashChunkBytes = 64 * 1024;

Result<FileDigest> sha256_file(const std::filesystem::path& path);

}  // namespace launcher::sync
