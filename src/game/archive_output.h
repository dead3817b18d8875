// Writing archive entries below a target folder without ever leaving it.
//
// Shared by the natives and the Java runtime extraction: folders are walked one
// component at a time and an existing link is never followed, so an entry cannot reach
// outside through a link that is already on disk.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "game/zip_archive.h"

namespace launcher::game {

// Walks from `at` down the first `count` of `parts`, creating missing folders, and
// leaves `at` at the last one. False when a part is an existing link; an existing
// non-folder is an error.
Result<bool> make_real_dirs(std::filesystem::path& at, const std::vector<std::string>& parts,
                            size_t count);

// Writes the archive's current entry to `target`, creating or truncating it; a link
// already there is replaced rather than written through. A file that cannot be created
// fails under `create_context` (naming the target) when one is given.
Status write_entry_file(ZipArchive& archive, const std::filesystem::path& target,
                        std::optional<ErrorContext> create_context);

}  // namespace launcher::game
