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

// Makes the folders of an entry whose name has the (safe) components `parts` below
// `root`, and answers the path its content goes to. Nothing for a folder entry, a link
// or device entry, or a name that passes through an existing link; an existing
// non-folder in the way is an error.
Result<std::optional<std::filesystem::path>> prepare_entry_target(
    const std::filesystem::path& root, const ArchiveEntry& entry,
    const std::vector<std::string>& parts);

// Writes the archive's current entry to `target`, creating or truncating it; a link
// already there is replaced rather than written through. A file that cannot be created
// fails under `create_context` (naming the target) when one is given.
Status write_entry_file(ZipArchive& archive, const std::filesystem::path& target,
                        std::optional<ErrorContext> create_context);

}  // namespace launcher::game
