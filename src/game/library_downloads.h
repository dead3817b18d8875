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
DownloadEntries drop_unfit_natives(DownloadEntries entries, const platform::HostFacts& host);

// The URL of the manifest's version document for the profile: the first naming its
// loader (and game version), else the first. Absent at the first entry without a text
// "path", or at a version document without a text "url".
std::optional<std::string> find_version_json_entry(const DownloadEntries& entries,
                                                   const ProfileFields& profile);

// The URL of the manifest's entry for the version document of `id` (a path ending in
// versions/<id>/<id>.json, exact letter case); none when the manifest lists none.
std::optional<std::string> find_parent_document_entry(const DownloadEntries& entries,
                                                      std::string_view id);

// Appends the game jar, the logging configuration, the host's libraries and the host's
// natives of the version document, each path at most once (entries already listed keep
// theirs). Fails only when the document is no object.
Status collect_library_downloads(DownloadEntries& entries, const nlohmann::json& document,
                                 const platform::HostFacts& host);

// The same for a document with parents: `chain` holds the chosen document first, then
// each parent as published (not merged), and `merged` the chosen document merged with
// them. Each document's own game jar goes into its own version folder; the logging
// configuration, libraries and natives come from the merged document.
Status collect_version_downloads(DownloadEntries& entries, const nlohmann::json& merged,
                                 const std::vector<nlohmann::json>& chain,
                                 const platform::HostFacts& host);

// Appends one entry unless the path or URL is blank or the path is already seen.
void download_entry_json(std::unordered_set<std::string>& seen, DownloadEntries& entries,
                         std::string_view path, std::string_view url,
                         std::optional<std::string_view> sha256, std::optional<int64_t> size,
                         std::optional<std::string_view> sha1 = std::nullopt);

// The logging configuration's path inside the version folder ("logging"."client"."file",
// by its "id"); none when the document names none or its id would leave the folder.
std::optional<std::string> logging_config_path(const nlohmann::json& document);

// A natives jar that a library names for this host through its "natives" map: the
// classifier for the host's system (with ${arch} as 32 or 64), found in the library's
// "downloads"."classifiers" or, failing that, beside its Maven name.
struct ClassifierNatives {
  std::string path;  // relative to the libraries folder
  std::string url;   // empty when the document gives none
  std::optional<std::string> sha256;
  std::optional<std::string> sha1;
  std::optional<int64_t> size;
  // Entry-name beginnings left out when unpacking ("extract"."exclude").
  std::vector<std::string> exclude;
};

// The host's natives of the document's libraries whose rules allow this host, in
// document order.
std::vector<ClassifierNatives> classifier_natives(const nlohmann::json& document,
                                                  const platform::HostFacts& host);

// Appends every natives jar below `folder` (depth first, listing order, no sorting).
Status scan_natives_jars(const std::filesystem::path& folder,
                         std::vector<std::filesystem::path>& jars);

}  // namespace launcher::game
