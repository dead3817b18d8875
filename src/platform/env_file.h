// The env-file loader: copies variables from ".env"-style files into the process
// environment without replacing a variable that is already set (a value that is not
// valid UTF-8 counts as unset). Call it before any other thread starts: it changes the
// environment.
//
// Syntax, one assignment per line:
//   # comment
//   NAME=value            unquoted: trimmed; " #" starts a comment
//   export NAME=value     the "export " prefix is allowed
//   NAME='literal text'   single quotes: taken as written
//   NAME="a\nb \"c\""     double quotes: \n \r \t \" \\ \$ escapes; may span lines
// Names are letters, digits, "_" and ".", not starting with a digit. A malformed line
// makes the whole file fail, and nothing of it is applied.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"

namespace launcher::platform {

inline constexpr std::string_view kEnvFileName = ".env";

using EnvAssignments = std::vector<std::pair<std::string, std::string>>;

// The assignments of a file's text, in order; an error names the line.
Result<EnvAssignments> parse_env_text(std::string_view text);

// Loads the file at `path`: the names it set (those not already set). A file that another
// user (other than root) owns, or that any user may write, is refused unread.
Result<std::vector<std::string>> load_env_file(const std::filesystem::path& path);

// Loads the first ".env" found in the current directory or one of its parents.
Result<std::vector<std::string>> load_default_env_file();

// The path of the running executable.
Result<std::filesystem::path> executable_path();

}  // namespace launcher::platform
