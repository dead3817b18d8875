// Finding, reading and merging the game's version documents.
//
// A version document lives at version folder / versions / id / id.json and may name a
// parent ("inheritsFrom") whose content it extends; it is only usable merged with all
// its ancestors.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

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

// The document's parent id: "inheritsFrom" trimmed; empty when there is none.
std::string inherits_from(const nlohmann::json& document);

// The chosen document (first) merged with its parents (each after its child), as
// `load_version_json` merges them from disk.
nlohmann::json merge_version_chain(const std::vector<nlohmann::json>& chain);

// The ids of the document's ancestors, its parent first, as far as their documents in
// the versions folder can be read (at most the deepest chain, no id twice, none that
// would leave the versions folder).
std::vector<std::string> parent_ids(const nlohmann::json& document,
                                    const std::filesystem::path& version_dir);

// The parent overlaid with the child: objects merge recursively, arrays concatenate
// parent first, anything else takes the child's value. One exception keeps one version
// of each library: a child library with the group, artifact and classifier of a parent
// library takes that library's place instead of being appended.
nlohmann::json merge_version_json(nlohmann::json parent, nlohmann::json child);

}  // namespace launcher::game
