#include "platform/append_file.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/write_all.h"

namespace launcher::platform {

AppendFile::AppendFile(AppendFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

AppendFile& AppendFile::operator=(AppendFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

AppendFile::~AppendFile() {
  if (fd_ >= 0) ::close(fd_);
}

Result<AppendFile> AppendFile::open(const std::filesystem::path& path, unsigned mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, mode);
  if (fd < 0)
    return with_error_context(Status(Error::from_errno(errno)), ErrorContext::Open, path).error();
  return AppendFile(fd);
}

Status AppendFile::write(std::string_view bytes) const {
  if (fd_ < 0) return Error::from_code(std::make_error_code(std::errc::bad_file_descriptor));
  return write_all(fd_, bytes);
}

Status AppendFile::write_line(std::string_view line) const {
  if (fd_ < 0) return Error::from_code(std::make_error_code(std::errc::bad_file_descriptor));
  char feed = '\n';
  iovec parts[2] = {{const_cast<char*>(line.data()), line.size()}, {&feed, 1}};
  const ssize_t n = ::writev(fd_, parts, 2);
  if (n < 0 && errno != EINTR) return Error::from_errno(errno);
  const std::size_t written = n < 0 ? 0 : static_cast<std::size_t>(n);
  if (written == line.size() + 1) return {};
  // A short write (a full disk, a signal): the rest goes on as AppendFile::write does.
  if (written < line.size()) LAUNCHER_TRY(write_all(fd_, line.substr(written)));
  return write_all(fd_, "\n");
}

Status append_file(const std::filesystem::path& path, std::string_view bytes, unsigned mode) {
  LAUNCHER_TRY_ASSIGN(AppendFile file, AppendFile::open(path, mode));
  return file.write(bytes);
}

}  // namespace launcher::platform
