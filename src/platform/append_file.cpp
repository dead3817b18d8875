#include "platform/append_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace launcher::platform {

Status append_file(const std::filesystem::path& path, std::string_view bytes, unsigned mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, mode);
  if (fd < 0) {
    return with_error_context(Status(Error::from_errno(errno)), ErrorContext::Open, path);
  }
  Status result;
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result = Error::from_errno(errno);
      break;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  if (::close(fd) != 0 && result.ok() && errno != EINTR) result = Error::from_errno(errno);
  return result;
}

}  // namespace launcher::platform
