// The class path of a launch: the host's libraries of the merged version document in
// document order, then the game jar; only files that exist, each once.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/error.h"
#include "platform/host.h"

namespace launcher::game {

// Native-library jars carry this in their file names; they are never class-path entries.
inline constexpr std::string_view kNativesMarker = "natives-";
// The game jar's name inside the chosen version document's own folder.
inline constexpr std::string_view kGameJarName = "client.jar";

struct ClassPath {
  std::vector<std::string> entries;
  std::unordered_set<std::string> seen;
};

// The Maven repository path of "group:artifact:version[:classifier[:extension]]".
std::optional<std::string> maven_path(std::string_view coordinate);

// Appends the path's text when the file exists and the text is not listed yet.
void add_class_path_entry(ClassPath& class_path, std::filesystem::path path);

// Adds every ".jar" below `folder` (depth first, listing order) that is no natives jar.
Status scan_library_jars(const std::filesystem::path& folder, ClassPath& class_path);

// `document_path` is the chosen version document; `document` its merged content. The
// only error is that of the fallback scan, run when no library gave a file.
Result<std::vector<std::string>> build_class_path(const std::filesystem::path& version_dir,
                                                  const std::filesystem::path& document_path,
                                                  const nlohmann::json& document,
                                                  const platform::HostFacts& host);

}  // namespace launcher::game
