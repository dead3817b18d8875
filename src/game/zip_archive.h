// Reading archives entry by entry: ZIP archives (natives jars, Java runtime archives)
// and gzip-compressed tar archives (Java runtime archives), through one libarchive reader.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

struct archive;

namespace launcher::game {

enum class ArchiveEntryType { File, Directory, Symlink, Hardlink, Other };

struct ArchiveEntry {
  std::string name;  // the stored name, UTF-8
  ArchiveEntryType type = ArchiveEntryType::Other;
  uint32_t permissions = 0;  // the entry's permission bits (e.g. 0755), 0 when none stored
  std::optional<int64_t> modified_unix;  // seconds since 1970, when stored
  bool executable() const { return (permissions & 0111) != 0; }
};

class ZipArchive {
 public:
  // A file that cannot be opened fails under the open context, one that is no ZIP
  // archive under `format_context`; both name the path.
  static Result<ZipArchive> open(const std::filesystem::path& path, ErrorContext format_context);
  // The same for a tar archive, gzip-compressed.
  static Result<ZipArchive> open_tar_gz(const std::filesystem::path& path,
                                        ErrorContext format_context);

  ZipArchive(ZipArchive&&) noexcept = default;
  ZipArchive& operator=(ZipArchive&&) noexcept = default;
  ~ZipArchive() = default;

  // The next entry's header; nothing at the end. The content of an entry that was not
  // read is skipped.
  Result<std::optional<ArchiveEntry>> next();

  // Hands the current entry's decompressed content to `sink` piece by piece; the
  // sink's error stops the copy and is returned.
  Status read_data(const std::function<Status(std::string_view)>& sink);

 private:
  struct Closer {
    void operator()(struct ::archive* a) const;
  };
  static Result<ZipArchive> open_with(const std::filesystem::path& path,
                                      ErrorContext format_context, bool tar_gz);
  explicit ZipArchive(std::unique_ptr<struct ::archive, Closer> handle)
      : handle_(std::move(handle)) {}
  Error last_error() const;

  std::unique_ptr<struct ::archive, Closer> handle_;
};

}  // namespace launcher::game
