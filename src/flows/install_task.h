// The body of the front end's "install_profile" command: reads the profile and the game
// directory, copies the signed-in account, runs the install flow and answers its final
// progress event, or the outermost message of its error.
#pragma once

#include <string>

#include "app/state.h"
#include "core/error.h"
#include "desktop/app.h"
#include "records/progress_event.h"
#include "records/server_profile.h"

namespace launcher::flows {

// Holds current_account only while copying it; logs the start and the outcome.
Result<ProgressEvent> run_install_task(const ServerProfile& profile,
                                       const std::string& game_directory,
                                       const desktop::AppHandle& app, const app::AppState& state);

// The command: arguments under app::kProfileKey and app::kGameDirectoryKey; answers the
// final event as compact JSON.
Result<std::string> install_profile_command(const desktop::CommandRequest& request);

}  // namespace launcher::flows
