// Ending the recorded game, and removing a server profile's installed files.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/error.h"
#include "game/game_process.h"
#include "records/server_profile.h"
#include "shell/state.h"

namespace launcher::shell {

// Makes the running game reachable for stop_game, close_window and the log console. The
// launch calls it after it has handed the same process to the exit watcher.
void record_game_process(AppState& state, std::shared_ptr<game::GameProcess> process);

// Takes the recorded game out of its slot and ends it forcibly; does not wait. Nothing
// recorded, or a poisoned slot (the record then stays), does nothing. Never fails.
void stop_game(AppState& state);

// Removes the profile's two version folders under `root` and its list file, in that
// order; the first failure stops it. Only folders that lie directly inside the game
// directory's own version folders are ever removed.
Status remove_profile_versions(const ServerProfile& profile, std::string_view root);

// The command: logs, then removes; the error's outermost message is the answer.
Status delete_profile_files(ServerProfile profile, std::string root);

}  // namespace launcher::shell
