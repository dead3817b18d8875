// Natives jars unpacked into the natives folder, refreshed only when the jars change.
//
// The stamp file in the natives folder holds the SHA-256 over the jars' paths, sizes and
// modification times; a different stamp means the folder must be emptied and refilled.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace launcher::game {

inline constexpr std::string_view kNativesStampFile = ".natives-stamp";

// The natives jars below the libraries folder, sorted component by component.
Result<std::vector<std::filesystem::path>> list_natives_jars(
    const std::filesystem::path& libraries_dir);

// 64 lower-case hex digits over each path's UTF-8 text, size (u64 LE) and modification
// time in milliseconds since 1970 (u64 LE, 0 before 1970).
Result<std::string> file_set_stamp(const std::vector<std::filesystem::path>& jars);

// True when the folder or its stamp file is missing or unreadable, or the stamp differs.
Result<bool> stamp_is_stale(const std::filesystem::path& natives_dir,
                            const std::vector<std::filesystem::path>& jars);

Status write_file_set_stamp(const std::filesystem::path& natives_dir,
                            const std::vector<std::filesystem::path>& jars);

// Unpacks one jar's regular files and folders into the natives folder, keeping their
// subfolders. Entries under META-INF/, links, and names that would land outside the
// folder (absolute, drive, "..", backslash forms) are skipped; nothing is written
// through an existing link.
Status extract_natives(const std::filesystem::path& jar, const std::filesystem::path& natives_dir);

}  // namespace launcher::game
