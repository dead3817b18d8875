// The two commands behind the play button: install a server's game instance, and launch it.
// Both run as tasks; their work is the install and launch tasks of the flows.
#pragma once

#include <string>

#include "core/error.h"
#include "desktop/app.h"

namespace launcher::commands {

// "install_profile": the profile under kProfileKey and the game directory under
// kGameDirectoryKey; answers the install's final progress event as compact JSON.
Result<std::string> install_profile_command(const desktop::CommandRequest& request);

// "launch_profile": the launch request; answers null once the game runs.
Result<std::string> launch_profile_command(const desktop::CommandRequest& request);

}  // namespace launcher::commands
