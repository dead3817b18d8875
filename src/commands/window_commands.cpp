#include "commands/window_commands.h"

#include "shell/game_stop.h"

namespace launcher::commands {

Status minimize_window(desktop::Window window) {
  return window.minimize();
}

Status start_window_drag(desktop::Window window) {
  return window.start_drag();
}

Status close_window(desktop::Window window, shell::AppState& state) {
  shell::stop_game(state);
  return window.close();
}

}  // namespace launcher::commands
