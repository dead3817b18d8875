#include "platform/remove_file.h"

#include <unistd.h>

#include <cerrno>

namespace launcher::platform {

Status remove_file(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0) return Error::from_errno(errno);
  return {};
}

}  // namespace launcher::platform
