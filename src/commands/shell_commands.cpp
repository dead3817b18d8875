#include "commands/shell_commands.h"

#include <nlohmann/json.hpp>

#include "commands/commands.h"
#include "commands/external_links.h"
#include "commands/folder_picker.h"
#include "commands/log_console.h"
#include "commands/progress_queries.h"
#include "commands/window_commands.h"
#include "records/server_profile.h"
#include "shell/game_stop.h"
#include "shell/state.h"

namespace launcher::commands {
namespace {

using desktop::CommandRequest;

const std::string kNull = "null";

Result<std::string> null_or_error(Status status) {
  if (!status.ok()) return std::move(status).error();
  return kNull;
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
