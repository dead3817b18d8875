// The SHA-256 (or SHA-1) of a file on disk, read in fixed chunks. Blocking: run it off the async
// workers.
#pragma once

#include <openssl/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/error.h"

namespace launcher::sync {

// The digests a file can be checked by: SHA-256, or SHA-1 where a document gives no other.
enum class DigestKind : std::uint8_t { Sha256, Sha1 };

std::string_view digest_name(DigestKind kind);  // "SHA-256", "SHA-1"
const EVP_MD* digest_algorithm(DigestKind kind);

struct FileDigest {
  std::string hex;  // lower-case hex digits (64 for SHA-256, 40 for SHA-1)
  std::uint64_t bytes = 0;
};

inline constexpr std::size_t kHashChunkBytes = 64 * 1024;

Result<FileDigest> digest_file(const std::filesystem::path& path, DigestKind kind);
Result<FileDigest> sha256_file(const std::filesystem::path& path);

}  // namespace launcher::sync
