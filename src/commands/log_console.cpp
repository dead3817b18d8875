#include "commands/log_console.h"

#include <filesystem>

#include "game/game_process.h"
#include "platform/append_file.h"
#include "platform/process.h"
#include "records/data_store.h"

namespace launcher::commands {
namespace {

// True when the command should do nothing because the recorded game still runs.
bool game_still_running(shell::AppState& state) {
  auto slot = state.game_process->lock();
  if (slot.poisoned() || !*slot) return false;
  auto ended = (*slot)->has_exited();
  if (!ended.ok() || !*ended) return true;
  slot->reset();
  return false;
}

}  // namespace

std::vector<ProgramCommand> system_consoles() {
  // Debian's x-terminal-emulator stands for the desktop's chosen terminal; the others
  // cover systems without that alternative. Each runs the rest of its arguments as one
  // program with its arguments.
  return {
      {"x-terminal-emulator", {"-e"}},
      {"gnome-terminal", {"--"}},
      {"konsole", {"-e"}},
      {"xterm", {"-e"}},
  };
}

std::vector<std::string> follow_log_command(const std::string& path) {
  // The whole file, then every line appended to it, also across a re-created file.
  return {"tail", "-n", "+1", "-F", "--", path};
}

Status open_log_console(shell::AppState& state, const std::vector<ProgramCommand>& consoles) {
  if (game_still_running(state)) return {};

  auto dir = launcher_data_dir();
  if (!dir.ok()) return Error(dir.error().player_text());
  const std::filesystem::path log_file = *dir / kLogFileName;
  LAUNCHER_TRY(platform::append_file(log_file, ""));

  // The path's own bytes: as a separate argument it needs no repair.
  const std::vector<std::string> follow = follow_log_command(log_file.native());
  Status started = Error("не задана программа консоли");
  for (const ProgramCommand& console : consoles) {
    std::vector<std::string> args = console.args;
    args.insert(args.end(), follow.begin(), follow.end());
    started = platform::start_detached(console.program, args);
    if (started.ok() || started.error().code() != std::errc::no_such_file_or_directory) break;
  }
  return started;
}

}  // namespace launcher::commands
