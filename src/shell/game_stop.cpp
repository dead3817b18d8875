#include "shell/game_stop.h"

#include <filesystem>
#include <utility>

#include "core/text.h"
#include "game/safe_path.h"
#include "game/version_folders.h"
#include "records/profile_lists.h"
#include "shell/log.h"

namespace launcher::shell {
namespace {

namespace fs = std::filesystem;

// The removal refuses anything but a plain folder name directly inside the fixed folder
// under the root, so no profile name can reach another profile's files or climb out.
Status check_version_folder(const fs::path& folder, const fs::path& root,
                            std::string_view root_folder) {
  const fs::path parent = root / root_folder / game::kCommonFolder;
  if (folder.parent_path() != parent || !game::is_safe_folder_name(folder.filename().string()))
    return Error("Папка " + path_display(folder) +
                 " не удалена: это не папка профиля в папке игры");
  return {};
}

Status remove_version_folder(const fs::path& folder, const fs::path& root,
                             std::string_view root_folder) {
  LAUNCHER_TRY(check_version_folder(folder, root, root_folder));
  return game::remove_path_if_exists(folder);
}

}  // namespace

void record_game_process(AppState& state, std::shared_ptr<game::GameProcess> process) {
  auto slot = state.game_process->lock();
  *slot = std::move(process);
}

void stop_game(AppState& state) {
  std::shared_ptr<game::GameProcess> process;
  {
    auto slot = state.game_process->lock();
    if (slot.poisoned() || !*slot) return;
    process = std::exchange(*slot, nullptr);
    // Ended already, or not ours to end: nothing to say either way.
    (void)process->terminate();
  }
  // Letting go of our share closes the handles once the exit watcher lets go too.
}

Status remove_profile_versions(const ServerProfile& profile, std::string_view root_text) {
  const fs::path root(root_text);
  const game::ProfileFields fields{profile.name};
  const fs::path first = game::version_dir_in_root(root, fields);
  const fs::path second = game::version_dir_in_alt_root(root, fields);
  log_line("Удаление файлов профиля " + profile.name + ": " + path_display(first) + " и " +
           path_display(second));
  LAUNCHER_TRY(remove_version_folder(first, root, game::kVersionsRootFolder));
  LAUNCHER_TRY(remove_version_folder(second, root, game::kInstancesRootFolder));
  return delete_profile_list(profile);
}

Status delete_profile_files(ServerProfile profile, std::string root) {
  log_line("Удаление профиля " + profile.name + " из папки игры " + root);
  return remove_profile_versions(profile, root);
}

}  // namespace launcher::shell
