// Where a server profile's game files live under the game directory.
//
// game directory / profiles / servers / segment   the version folder: versions/, libraries/,
//                                                  assets/, natives and the sync state
// game directory / instances / servers / segment  the instance folder the game runs in
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace launcher::game {

inline constexpr std::string_view kVersionsRootFolder = "profiles";
inline constexpr std::string_view kInstancesRootFolder = "instances";
inline constexpr std::string_view kCommonFolder = "servers";
// Inside a version folder.
inline constexpr std::string_view kVersionsFolder = "versions";
inline constexpr std::string_view kLibrariesFolder = "libraries";

// The fields of a server profile this layer reads; the flows fill it from the profile.
struct ProfileFields {
  std::string name;
  std::optional<std::string> loader{};
  std::optional<std::string> game_version{};
  std::optional<std::string> build_url{};
};

// A folder name made from a profile name: ASCII letters, digits, "-", "." and "_" stay,
// everything else becomes "_", runs of "_" collapse; never empty, never "." or "..".
std::string folder_segment(std::string_view name);

std::filesystem::path version_dir_in_root(const std::filesystem::path& game_dir,
                                          const ProfileFields& profile);
std::filesystem::path version_dir_in_alt_root(const std::filesystem::path& game_dir,
                                              const ProfileFields& profile);

// A manifest file's path inside the instance: leading "/" removed, and the build URL's
// own path removed from its front when the path begins with it.
std::string build_relative_path(const ProfileFields& profile, std::string_view file_path);

// Removes a folder (or file) with everything in it; a missing path is success.
Status remove_path_if_exists(const std::filesystem::path& path);

}  // namespace launcher::game
