// Appending to a file that other processes may read, write or remove meanwhile.
#pragma once

#include <filesystem>
#include <string_view>

#include "core/error.h"

namespace launcher::platform {

// A file kept open for appending. Each write is one appending write call (continued only
// if the system writes less), so the bytes are in the file when it returns, nothing is
// buffered, and lines of other writers never land inside them.
class AppendFile {
 public:
  AppendFile() = default;
  AppendFile(AppendFile&& other) noexcept;
  AppendFile& operator=(AppendFile&& other) noexcept;
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;
  ~AppendFile();

  // Opens `path` for appending, created with `mode` when missing; a failure carries the path.
  static Result<AppendFile> open(const std::filesystem::path& path, unsigned mode = 0600);

  bool is_open() const { return fd_ >= 0; }
  // The system's error when the write fails.
  Status write(std::string_view bytes) const;
  // `line` and a line feed in one appending write, without joining them first.
  Status write_line(std::string_view line) const;

 private:
  explicit AppendFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Opens `path` for appending, writes `bytes` as AppendFile::write does and closes it.
Status append_file(const std::filesystem::path& path, std::string_view bytes, unsigned mode = 0600);

}  // namespace launcher::platform
