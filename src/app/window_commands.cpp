#include "app/window_commands.h"

#include "app/game_stop.h"

namespace launcher::app {

Status minimize_window(desktop::Window window) {
  return window.minimize();
}

Status start_window_drag(desktop::Window window) {
  return window.start_drag();
}

Status close_window(desktop::Window window, AppState& state) {
  stop_game(state);
  return window.close();
}

}  // namespace launcher::app
