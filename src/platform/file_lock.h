// Advisory locks on a file that keep holders apart, in other processes and in this one
// alike (each holder opens the file on its own).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace launcher::platform {

// Held from a successful try until dropped; the operating system lets go of it when the
// process ends, however it ends. While it is held the file carries the holder's note (who
// holds it and why), which others read to say what they are waiting for.
class FileLock {
 public:
  // Creates the file when it is missing, never through a link. None when another holder
  // has it.
  static Result<std::optional<FileLock>> try_acquire(const std::filesystem::path& path,
                                                     std::string_view note);

  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&&) = delete;
  FileLock(const FileLock&) = delete;
  ~FileLock();

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// The note of the lock's holder: empty when the file is missing or unreadable, or when the
// holder has not written its note yet or has just let go.
std::string file_lock_note(const std::filesystem::path& path);

}  // namespace launcher::platform
