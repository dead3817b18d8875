// The launcher's side of a running game: its window while the game runs, its presence,
// and the readers and exit watcher that follow the game's process.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/error.h"
#include "desktop/app.h"
#include "game/game_process.h"

namespace launcher::flows {

// Does nothing without a window "main"; a failure is logged.
void hide_main_window(const desktop::AppHandle& app);
// Shows the window "main" with the focus; does nothing without it; a failure is logged.
void show_main_window(const desktop::AppHandle& app);

// The presence of the running game, sent when a presence worker exists.
void update_presence_for_game(const desktop::AppHandle& app, std::string_view player,
                              std::string_view server, std::int64_t start);

// `line` with every occurrence of `secret` masked; an empty secret masks nothing.
std::string mask_secret(std::string line, std::string_view secret);

// Makes the started game reachable for the stop command, then starts the two output
// readers (lines go to the log with `secret` masked) and the exit watcher, which owns
// the game from here: it alone waits for it, clears the game-running flag and the
// state's record of it, resets the presence and, when `hide`, shows the window again.
// When the watcher cannot be started the game is ended and waited for here, and the
// game-running flag cleared.
Status follow_game(const desktop::AppHandle& app, std::shared_ptr<game::GameProcess> process,
                   std::string player_name, bool hide, std::string secret);

}  // namespace launcher::flows
