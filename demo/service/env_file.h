// The env file through which the demo service points the launcher at itself. The file
// carries a marker line with the writing process's id: the service replaces only a file
// that a demo service wrote, and removes only the file it wrote itself.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/error.h"

namespace demo {

using EnvVariables = std::vector<std::pair<std::string, std::string>>;

// The first line of every env file a demo service writes.
inline constexpr std::string_view kEnvMarker = "# Written by the Plovark demo service";

// The file's text: the marker naming `owner`, a note, then one NAME=value per line.
std::string env_file_text(const EnvVariables& variables, std::string_view owner);

// Writes the file through a side file and a rename, readable by this user only. A file
// that is there already and lacks the marker stays untouched: that is an error.
launcher::Status write_env_file(const std::filesystem::path& file, const EnvVariables& variables,
                                std::string_view owner);

// Removes the file when it still carries `owner` in its marker line; anything else
// (missing, replaced by another demo service or by hand) is left alone.
void remove_env_file(const std::filesystem::path& file, std::string_view owner);

}  // namespace demo
