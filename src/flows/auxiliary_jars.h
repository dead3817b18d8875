// The launcher's one auxiliary jar, kept in a folder of its own below the game directory:
// is the current version there, and clearing that folder of every other version.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/error.h"

namespace launcher::flows {

inline constexpr std::string_view kAuxJarFolderName = "injectors";
inline constexpr std::string_view kAuxJarFileName = "authlib-injector-1.2.5-plovark.jar";
// Every version's file name begins with this and ends with ".jar".
inline constexpr std::string_view kAuxJarNamePrefix = "authlib-injector";

// base / kAuxJarFolderName / kAuxJarFileName when that entry exists (links followed).
std::optional<std::filesystem::path> find_aux_jar(const std::filesystem::path& base);

// Removes every file of `jar_folder` (not of its sub-folders) that belongs to the jar's
// family but is not the current version. A missing folder is nothing to clear. Stops at
// the first failure; what was removed before stays removed.
Status remove_stale_jars(const std::filesystem::path& jar_folder);

}  // namespace launcher::flows
