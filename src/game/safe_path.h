// Checks for names taken from documents and archives before they are joined to a folder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace launcher::game {

// True when the path's metadata can be read (links followed).
bool path_exists(const std::filesystem::path& path);

// A path from UTF-8 text (the form names have in documents and archives).
std::filesystem::path utf8_path(std::string_view text);

// The components of a relative name, split at "/" and "\" with empty and "." parts
// dropped; empty when the name is not safe: it contains NUL, begins at a root ("/",
// "\"), names a drive or stream (any ":"), or has a ".." component.
std::vector<std::string> safe_components(std::string_view name);
// True when the name has at least one component and passes `safe_components`.
bool is_safe_relative_path(std::string_view name);
// True when the name is one plain component: no separator, not "." or "..", no ":"
// and no NUL; used for version ids that become folder names.
bool is_safe_folder_name(std::string_view name);

}  // namespace launcher::game
