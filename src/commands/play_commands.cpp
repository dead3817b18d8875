#include "commands/play_commands.h"

#include "commands/commands.h"
#include "flows/install_task.h"
#include "flows/launch_task.h"
#include "records/launch_request.h"
#include "records/server_profile.h"
#include "shell/state.h"

namespace launcher::commands {

Result<std::string> install_profile_command(const desktop::CommandRequest& request) {
  LAUNCHER_TRY_ASSIGN(ServerProfile profile,
                      request.record_arg<ServerProfile>(kProfileKey, [](const auto& value) {
                        return from_json_value<ServerProfile>(value);
                      }));
  LAUNCHER_TRY_ASSIGN(std::string game_directory, request.text_arg(kGameDirectoryKey));
  LAUNCHER_TRY_ASSIGN(auto state, request.state_arg<shell::AppState>(kStateKey));
  LAUNCHER_TRY_ASSIGN(ProgressEvent final_event,
                      flows::run_install_task(profile, game_directory, request.app(), *state));
  return to_json_compact(final_event);
}

Result<std::string> launch_profile_command(const desktop::CommandRequest& request) {
  LAUNCHER_TRY_ASSIGN(LaunchRequest launch,
                      request.record_arg<LaunchRequest>(kLaunchRequestArgKey, [](const auto& v) {
                        return from_json_value<LaunchRequest>(v);
                      }));
  LAUNCHER_TRY_ASSIGN(auto state, request.state_arg<shell::AppState>(kStateKey));
  LAUNCHER_TRY(flows::run_launch_task(std::move(launch), request.app(), *state));
  return std::string("null");
}

}  // namespace launcher::commands
