// Download entries of the version document and the choice of natives for this host.
//
// A download entry is a JSON object {"path", "url", optional "sha256", optional "size"}
// naming a file by its path inside the profile's version folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/error.h"
#include "game/version_folders.h"
#include "platform/host.h"

namespace launcher::game {

using DownloadEntries = std::vector<nlohmann::json>;

// Manifest paths of version documents contain this.
inline constexpr std::string_view kVersionDocumentMarker = "versions/";
// The logging configuration's folder inside the version folder (followed by its id).
inline constexpr std::string_view kLoggingConfigFolder = "assets/log_configs/";

// Whether a path or classifier suits the host: no word of another operating system
// without one of the host's, and no word of another architecture without one of the
// host's. A text without platform words always suits.
bool natives_classifier_fits(std::string_view text, const platform::HostFacts& host);

// The object entries whose "path" suits the host (entries without a usable path stay).
DownloadEntries drop_unfit_natives(const DownloadEntries& entries, const platform::HostFacts& host);

// The URL of the manifest's version document for the profile: the first naming its
// loader (and game version), else the first. Absent at the first entry without a text
// "path", or at a version document without a text "url".
std::optional<std::string> find_version_json_entry(const DownloadEntries& entries,
                                                   const ProfileFields& profile);

// Appends the game jar, the logging configuration and the host's libraries of the
// version document, each path at most once. Fails only when the document is no object.
Status collect_library_downloads(DownloadEntries& entries, const nlohmann::json& document,
                                 const platform::HostFacts& host);

// Appends one entry unless the path or URL is blank or the path is already seen.
void download_entry_json(std::unordered_set<std::string>& seen, DownloadEntries& entries,
                         std::string_view path, std::string_view url,
                         std::optional<std::string_view> sha256, std::optional<int64_t> size);

// Appends every natives jar below `folder` (depth first, listing order, no sorting).
Status scan_natives_jars(const std::filesystem::path& folder,
                         std::vector<std::filesystem::path>& jars);

}  // namespace launcher::game
