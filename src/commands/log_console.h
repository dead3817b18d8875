// Showing the log file in a console window of its own.
#pragma once

#include <vector>

#include "commands/external_links.h"
#include "core/error.h"
#include "shell/state.h"

namespace launcher::commands {

// Terminal emulators to try, in order, each with the arguments that make it run the
// command that follows them.
std::vector<ProgramCommand> system_consoles();

// The command a console runs to follow the log file at `path`; the path is an argument of
// its own, never part of a command text.
std::vector<std::string> follow_log_command(const std::string& path);

// Does nothing while a recorded game is still running (or its state cannot be read); a
// recorded game that has ended is cleared. Otherwise makes sure the log file exists and
// starts the first console of `consoles` that is installed, without waiting for it.
Status open_log_console(shell::AppState& state,
                        const std::vector<ProgramCommand>& consoles = system_consoles());

}  // namespace launcher::commands
