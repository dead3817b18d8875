// The env files offered at start-up, before anything reads the environment.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace launcher::shell {

// Names one more folder in which to look for env files.
inline constexpr std::string_view kEnvDirVariable = "PLOVARK_CONFIG_DIR";

// The loader's default file first, then ".env" in the current folder, in the executable's
// folder and in the folder named by kEnvDirVariable, each with up to four parents. A file
// only adds variables not yet set; every failure is skipped silently.
void load_env_files();

// Appends `start`/.env and the same in up to four textual parents, nearest first.
void add_env_candidates(std::vector<std::filesystem::path>& candidates,
                        std::filesystem::path start);

// The candidate list load_env_files offers after the default file.
std::vector<std::filesystem::path> env_candidates();

}  // namespace launcher::shell
