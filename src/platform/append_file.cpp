#include "platform/append_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/write_all.h"

namespace launcher::platform {

Status append_file(const std::filesystem::path& path, std::string_view bytes, unsigned mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, mode);
  if (fd < 0) {
    return with_error_context(Status(Error::from_errno(errno)), ErrorContext::Open, path);
  }
  Status result = write_all(fd, bytes);
  if (::close(fd) != 0 && result.ok() && errno != EINTR) result = Error::from_errno(errno);
  return result;
}

}  // namespace launcher::platform
