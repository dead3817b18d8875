// Finding, reading and merging the game's version documents.
//
// A version document lives at version folder / versions / id / id.json and may name a
// parent ("inheritsFrom") whose content it extends; it is only usable merged with all
// its ancestors.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>

#include "game/version_folders.h"

namespace launcher::game {

// The deepest parent chain followed: depth 0 is the document itself.
inline constexpr unsigned kMaxParentDepth = 8;

// The installed version document the profile runs: a folder matching the profile's
// loader (and game version) first, else the first folder in name order holding its
// document. Absent when none is found.
std::optional<std::filesystem::path> list_installed_versions(
    const std::filesystem::path& version_dir, const ProfileFields& profile);

// The document at `path` merged with its ancestors; absent when it or any ancestor
// cannot be read or parsed, when the chain is too deep or cycles, or when a parent id
// would lead outside the versions folder.
std::optional<nlohmann::json> load_version_json(const std::filesystem::path& path,
                                                const std::filesystem::path& version_dir,
                                                unsigned depth = 0);

// The parent overlaid with the child: objects merge recursively, arrays concatenate
// parent first, anything else takes the child's value.
nlohmann::json merge_version_json(nlohmann::json parent, nlohmann::json child);

}  // namespace launcher::game
