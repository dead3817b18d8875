// The command-handler entries of the shell's own commands: each takes its arguments from
// the request, runs its body and gives the answer's JSON text.
#pragma once

#include <string>

#include "core/error.h"
#include "desktop/app.h"

namespace launcher::commands {

Result<std::string> stop_game_command(const desktop::CommandRequest& request);
Result<std::string> delete_profile_files_command(const desktop::CommandRequest& request);
Result<std::string> get_last_progress_command(const desktop::CommandRequest& request);
Result<std::string> clear_last_progress_command(const desktop::CommandRequest& request);
Result<std::string> open_external_command(const desktop::CommandRequest& request);
Result<std::string> open_log_console_command(const desktop::CommandRequest& request);
Result<std::string> minimize_window_command(const desktop::CommandRequest& request);
Result<std::string> start_window_drag_command(const desktop::CommandRequest& request);
Result<std::string> close_window_command(const desktop::CommandRequest& request);
Result<std::string> pick_directory_command(const desktop::CommandRequest& request);

}  // namespace launcher::commands
