// Natives jars unpacked into the natives folder, refreshed only when the jars change.
//
// The stamp file in the natives folder holds the SHA-256 over the jars' paths, sizes and
// modification times; a different stamp means the folder must be emptied and refilled.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "platform/host.h"

namespace launcher::game {

inline constexpr std::string_view kNativesStampFile = ".natives-stamp";

// The natives jars below the libraries folder, sorted component by component.
Result<std::vector<std::filesystem::path>> list_natives_jars(
    const std::filesystem::path& libraries_dir);

// A natives jar to unpack, with the entry-name beginnings its library leaves out.
struct NativesJar {
  std::filesystem::path path;
  std::vector<std::string> exclude;
};

// The natives jars below the libraries folder together with the present natives jars
// that the document's libraries name for this host (whatever their file names), each
// once, sorted like `list_natives_jars`.
Result<std::vector<NativesJar>> list_document_natives(const std::filesystem::path& libraries_dir,
                                                      const nlohmann::json& document,
                                                      const platform::HostFacts& host);

// The paths of the list, in its order (the stamp's input).
std::vector<std::filesystem::path> jar_paths(const std::vector<NativesJar>& jars);

// 64 lower-case hex digits over each path's UTF-8 text, size (u64 LE) and modification
// time in milliseconds since 1970 (u64 LE, 0 before 1970).
Result<std::string> file_set_stamp(const std::vector<std::filesystem::path>& jars);

// True when the folder or its stamp file is missing or unreadable, or the stamp differs.
Result<bool> stamp_is_stale(const std::filesystem::path& natives_dir,
                            const std::vector<std::filesystem::path>& jars);

Status write_file_set_stamp(const std::filesystem::path& natives_dir,
                            const std::vector<std::filesystem::path>& jars);

// Unpacks one jar's regular files and folders into the natives folder, keeping their
// subfolders. Entries under META-INF/ or beginning with one of `exclude`, links, and
// names that would land outside the folder (absolute, drive, "..", backslash forms) are
// skipped; nothing is written through an existing link.
Status extract_natives(const std::filesystem::path& jar, const std::filesystem::path& natives_dir,
                       const std::vector<std::string>& exclude = {});

}  // namespace launcher::game
