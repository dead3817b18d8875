// The page acting on its own window: minimise, start a drag, close.
#pragma once

#include "core/error.h"
#include "desktop/app.h"
#include "shell/state.h"

namespace launcher::commands {

// Each acts on the window given (the one whose page sent the command); the error is the
// framework's when the event loop no longer takes requests.
Status minimize_window(desktop::Window window);
Status start_window_drag(desktop::Window window);
// Ends the recorded game first (stop_game), then queues the close and returns without
// waiting for the window to go.
Status close_window(desktop::Window window, shell::AppState& state);

}  // namespace launcher::commands
