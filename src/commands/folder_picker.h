// The system's folder dialog for choosing the game directory.
#pragma once

#include <optional>
#include <string>

#include "core/error.h"
#include "desktop/app.h"

namespace launcher::commands {

// Shows the dialog (starting in `start` exactly as given, when given) and waits until the
// player closes it: the chosen folder, or none when cancelled. Blocks: run it on the
// runtime's blocking pool.
std::optional<std::string> pick_directory_blocking(desktop::AppHandle app,
                                                   std::optional<std::string> start);

// The command's body: runs the dialog on the blocking pool and waits for it there.
std::optional<std::string> pick_directory(const desktop::AppHandle& app,
                                          std::optional<std::string> start);

}  // namespace launcher::commands
