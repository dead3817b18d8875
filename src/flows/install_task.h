// The install task behind the front end's "install_profile" command: copies the signed-in
// account, runs the install flow and gives its final progress event, or its error.
#pragma once

#include <string>

#include "core/error.h"
#include "desktop/app.h"
#include "records/progress_event.h"
#include "records/server_profile.h"
#include "shell/state.h"

namespace launcher::flows {

// Holds current_account only while copying it; logs the start and the outcome.
Result<ProgressEvent> run_install_task(const ServerProfile& profile,
                                       const std::string& game_directory,
                                       const desktop::AppHandle& app, const shell::AppState& state);

}  // namespace launcher::flows
