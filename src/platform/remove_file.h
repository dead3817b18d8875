// Removing one file (never a folder, not even an empty one).
#pragma once

#include <filesystem>

#include "core/error.h"

namespace launcher::platform {

// Unlinks `path`; a folder there is an error, as is a missing file.
Status remove_file(const std::filesystem::path& path);

}  // namespace launcher::platform
