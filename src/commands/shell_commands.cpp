#include "commands/shell_commands.h"

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "commands/commands.h"
#include "commands/external_links.h"
#include "commands/folder_picker.h"
#include "commands/log_console.h"
#include "commands/progress_queries.h"
#include "commands/window_commands.h"
#include "game/version_folders.h"
#include "records/server_profile.h"
#include "shell/game_stop.h"
#include "shell/state.h"
#include "sync/instance_lock.h"

namespace launcher::commands {
namespace {

using desktop::CommandRequest;

const std::string kNull = "null";

Result<std::string> null_or_error(Status status) {
  if (!status.ok()) return std::move(status).error();
  return kNull;
}

// An install or a launch's preparation that is working on the profile's folders (in this
// launcher or another) keeps them: deleting under it would leave a half-installed instance
// that its sync state vouches for. A direct command never waits, so a busy folder refuses.
Result<sync::FolderLocks> claim_profile_folders(const ServerProfile& profile,
                                                const std::string& root_text) {
  namespace fs = std::filesystem;
  const fs::path root(root_text);
  const game::ProfileFields fields{profile.name};
  std::vector<fs::path> present;
  for (const fs::path& folder :
       {game::version_dir_in_root(root, fields), game::version_dir_in_alt_root(root, fields)}) {
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(folder, ec))) present.push_back(folder);
  }
  sync::LockWait no_wait;
  no_wait.limit = std::chrono::milliseconds(0);
  return sync::lock_folders(
      present, "удаляются файлы сборки", no_wait,
      [](const fs::path&, std::string_view holder) -> std::optional<Error> {
        return Error("Файлы сборки сейчас заняты: " +
                     std::string(holder.empty() ? "с ними работает лаунчер" : holder) +
                     "; удалите их, когда эта работа закончится");
      });
}

}  // namespace

Result<std::string> stop_game_command(const CommandRequest& request) {
  LAUNCHER_TRY_ASSIGN(auto state, request.state_arg<shell::AppState>(kStateKey));
  shell::stop_game(*state);
  return kNull;
}

Result<std::string> delete_profile_files_command(const CommandRequest& request) {
  LAUNCHER_TRY_ASSIGN(ServerProfile profile,
                      request.record_arg<ServerProfile>(kProfileKey, [](const nlohmann::json& v) {
                        return from_json_value<ServerProfile>(v);
                      }));
  LAUNCHER_TRY_ASSIGN(std::string root, request.text_arg(kGameDirectoryKey));
  LAUNCHER_TRY_ASSIGN(sync::FolderLocks held, claim_profile_folders(profile, root));
  return null_or_error(shell::delete_profile_files(std::move(profile), std::move(root)));
}

Result<std::string> get_last_progress_command(const CommandRequest& request) {
  LAUNCHER_TRY_ASSIGN(auto state, request.state_arg<shell::AppState>(kStateKey));
  LAUNCHER_TRY_ASSIGN(std::optional<ProgressEvent> last, get_last_progress(*state));
  if (!last) return kNull;
  return to_json_compact(*last);
}

Result<std::string> clear_last_progress_command(const CommandRequest& request) {
  LAUNCHER_TRY_ASSIGN(auto state, request.state_arg<shell::AppState>(kStateKey));
  return null_or_error(clear_last_progress(*state));
}

Result<std::string> open_external_command(const CommandRequest& request) {
  LAUNCHER_TRY_ASSIGN(std::string url, request.text_arg(kUrlKey));
  return null_or_error(open_url(std::move(url)));
}

Result<std::string> open_log_console_command(const CommandRequest& request) {
  LAUNCHER_TRY_ASSIGN(auto state, request.state_arg<shell::AppState>(kStateKey));
  return null_or_error(open_log_console(*state));
}

Result<std::string> minimize_window_command(const CommandRequest& request) {
  return null_or_error(minimize_window(request.window()));
}

Result<std::string> start_window_drag_command(const CommandRequest& request) {
  return null_or_error(start_window_drag(request.window()));
}

Result<std::string> close_window_command(const CommandRequest& request) {
  desktop::Window window = request.window();
  LAUNCHER_TRY_ASSIGN(auto state, request.state_arg<shell::AppState>(kStateKey));
  return null_or_error(close_window(std::move(window), *state));
}

Result<std::string> pick_directory_command(const CommandRequest& request) {
  desktop::AppHandle app = request.app();
  LAUNCHER_TRY_ASSIGN(std::optional<std::string> start,
                      request.optional_text_arg(kInitialFolderKey));
  std::optional<std::string> chosen = pick_directory(app, std::move(start));
  if (!chosen) return kNull;
  return json_text(*chosen);
}

}  // namespace launcher::commands
