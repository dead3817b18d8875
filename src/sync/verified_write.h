// Downloaded bytes reach their final name only whole and, when a digest is expected,
// verified: they go to a side file next to the destination, are hashed as they are
// written, and the side file is renamed over the destination at the end.
#pragma once

#include <openssl/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "sync/file_io.h"
#include "sync/hashing.h"
#include "sync/log_sink.h"

namespace launcher::sync {

// Side files end so. Their names begin with a space, which no planned path's component
// can (every component is trimmed), so no file of a document can ever take a side
// file's name; each write gets a name of its own.
inline constexpr std::string_view kSideFileSuffix = ".launcher-part";

// A side-file path for `destination`, in its folder, not used before by this process.
std::filesystem::path new_side_file_path(const std::filesystem::path& destination);

bool is_side_file_name(std::string_view file_name);

// A streaming sink: open, write chunks, commit. The side file is created fresh, never
// opened through an entry or link that was there before. Dropping the sink without a
// commit, or a failed commit, removes the side file and leaves the destination as it was.
class VerifiedFileWriter {
 public:
  // The bytes are hashed by `kind`, the digest `commit` compares with.
  static Result<VerifiedFileWriter> open(const std::filesystem::path& destination,
                                         DigestKind kind = DigestKind::Sha256);

  VerifiedFileWriter(VerifiedFileWriter&& other) noexcept;
  VerifiedFileWriter& operator=(VerifiedFileWriter&&) = delete;
  ~VerifiedFileWriter();

  Status write(std::string_view bytes);
  std::uint64_t bytes_written() const { return written_; }

  // Closes the side file, compares its digest with `expected` (lower-case hex; empty
  // skips the check) and moves it onto the destination. `label` names the file in the
  // mismatch error.
  Status commit(std::string_view expected, std::string_view label);

 private:
  VerifiedFileWriter() = default;
  Status finish(std::string_view expected, std::string_view label);
  void discard();

  std::filesystem::path destination_;
  std::filesystem::path side_;
  FileHandle file_;
  EVP_MD_CTX* digest_ = nullptr;
  DigestKind kind_ = DigestKind::Sha256;
  std::uint64_t written_ = 0;
};

// The whole of `bytes` as the destination's new content (see VerifiedFileWriter). The
// bytes are released before it returns.
Status write_verified_file(const std::filesystem::path& destination, std::string_view label,
                           std::string_view expected_sha256, std::string bytes);

// "12,3 МиБ/с" or "456,7 КиБ/с"; none for zero bytes.
std::optional<std::string> format_transfer_rate(std::uint64_t bytes, std::uint64_t seconds,
                                                std::uint32_t nanoseconds);

void log_attempt_failure(const LogSink& log, std::string_view message,
                         std::string_view relative_path, std::string_view url);

}  // namespace launcher::sync
