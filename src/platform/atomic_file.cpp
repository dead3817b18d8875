#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>

#include "platform/write_all.h"

namespace launcher::platform {

namespace {

// A name no other writer picks: process id, a per-process counter and the clock.
std::filesystem::path temp_path_for(const std::filesystem::path& target) {
  static std::atomic<unsigned long> counter{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  std::string name = "." + target.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                     std::to_string(counter.fetch_add(1)) + "-" +
                     std::to_string(static_cast<unsigned long long>(stamp) % 1000000);
  return target.parent_path() / name;
}

Status errno_status() {
  return Error::from_errno(errno);
}

// Makes the rename itself durable; some file systems cannot sync a folder, which is no error.
void sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes,
                         std::optional<unsigned> mode) {
  std::filesystem::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = temp_path_for(path);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                mode ? static_cast<mode_t>(*mode) : 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return with_error_context(errno_status(), ErrorContext::Create, temp);

  auto discard = [&](Status failure) {
    ::close(fd);
    ::unlink(temp.c_str());
    return failure;
  };
  // The umask may have narrowed the mode; a secret's file gets exactly what was asked.
  if (mode && ::fchmod(fd, static_cast<mode_t>(*mode)) != 0) {
    return discard(with_error_context(errno_status(), ErrorContext::Create, temp));
  }
  if (auto written = write_all(fd, bytes); !written.ok()) {
    return discard(with_error_context(std::move(written), ErrorContext::Write, temp));
  }
  if (::fsync(fd) != 0) {
    return discard(with_error_context(errno_status(), ErrorContext::Write, temp));
  }
  if (::close(fd) != 0) {
    const Status failure = errno_status();
    ::unlink(temp.c_str());
    return with_error_context(failure, ErrorContext::Write, temp);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const Status failure = errno_status();
    ::unlink(temp.c_str());
    return with_error_context(failure, ErrorContext::Replace, path);
  }
  sync_folder(path.parent_path());
  return {};
}

}  // namespace launcher::platform
