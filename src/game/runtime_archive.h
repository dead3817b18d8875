// Unpacking a downloaded Java runtime archive into its runtime folder.
//
// Runtime archives keep everything below one top folder named after the build; that
// folder is dropped so the executables land at <runtime folder>/bin whatever it is
// called. Only folders and regular files are written, never outside the target folder;
// links are skipped. Executable bits stored in the archive are kept (at most 0755).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace launcher::game {

// The path without its first component ("/" and "\" both separate, empty parts are not
// components); nothing when fewer than two components remain.
std::optional<std::string> strip_first_component(std::string_view path);

// A ZIP archive (stored, deflate, bzip2, LZMA, XZ and Zstandard entries). Opening fails
// under the open context, a file that is no ZIP archive under the runtime archive
// context; a damaged entry or a write failure stops with the plain error.
Status extract_zip_archive(const std::filesystem::path& archive,
                           const std::filesystem::path& target);

// A gzip-compressed tar archive; files also get their stored modification time. Errors
// as for the ZIP form.
Status extract_tar_gz(const std::filesystem::path& archive, const std::filesystem::path& target);

}  // namespace launcher::game
