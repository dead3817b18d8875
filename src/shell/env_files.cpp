#include "shell/env_files.h"

#include <cstdlib>

#include "core/text.h"
#include "platform/env_file.h"

namespace launcher::shell {

void add_env_candidates(std::vector<std::filesystem::path>& candidates,
                        std::filesystem::path start) {
  std::filesystem::path dir = std::move(start);
  // "a/b/" names the same folder as "a/b".
  while (!dir.empty() && !dir.has_filename() && dir.has_relative_path()) dir = dir.parent_path();
  for (int i = 0; i < 5; ++i) {
    candidates.push_back(dir / platform::kEnvFileName);
    if (dir.empty()) break;
    // "a" has the textual parent "" (the current folder); the root is its own parent.
    std::filesystem::path parent = dir.parent_path();
    if (parent == dir) break;
    dir = std::move(parent);
  }
}

std::vector<std::filesystem::path> env_candidates() {
  std::vector<std::filesystem::path> candidates;
  std::error_code ec;
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (!ec) add_env_candidates(candidates, cwd);
  auto exe = platform::executable_path();
  if (exe.ok() && exe->has_parent_path()) add_env_candidates(candidates, exe->parent_path());
  const char* dir = std::getenv(std::string(kEnvDirVariable).c_str());
  if (dir != nullptr && utf8_valid(dir)) add_env_candidates(candidates, std::filesystem::path(dir));
  return candidates;
}

void load_env_files() {
  (void)platform::load_default_env_file();
  // Read after the default file, so the folder variable may come from it.
  for (const auto& candidate : env_candidates()) (void)platform::load_env_file(candidate);
}

}  // namespace launcher::shell
