// Whole-file writes that a crash cannot cut short.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/error.h"

namespace launcher::platform {

// Writes `bytes` as the whole content of `path`: a temporary file in the same folder is
// written, flushed to disk and renamed over the target, so readers see the old file or the
// new one, never a part. `mode` (such as 0600 for secrets) is set on the temporary file before
// any byte is written; without it the file gets 0666 less the umask. The folder must exist.
// Temporaries of the same target that writers now gone left behind (a crash, a kill) are
// removed first: only names of our own pattern whose process has ended, or of this
// process and not being written. A failure names the target, never its temporary.
Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes,
                         std::optional<unsigned> mode = std::nullopt);

}  // namespace launcher::platform
