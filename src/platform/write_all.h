// Writing a whole buffer to an open file descriptor.
#pragma once

#include <string_view>

#include "core/error.h"

namespace launcher::platform {

// Writes every byte: a short write goes on with the rest, an interrupted one is retried.
// The error is the system's reason for the first write that failed.
Status write_all(int fd, std::string_view bytes);

}  // namespace launcher::platform
