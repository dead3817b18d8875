// Appending to a file that other processes may read, write or remove meanwhile.
#pragma once

#include <filesystem>
#include <string_view>

#include "core/error.h"

namespace launcher::platform {

// Opens `path` for appending (created with `mode` when missing), writes `bytes` with one
// write call (continued only if the system writes less) and closes it. A failure to open
// carries the path; a failure to write is the system's error.
Status append_file(const std::filesystem::path& path, std::string_view bytes, unsigned mode = 0600);

}  // namespace launcher::platform
