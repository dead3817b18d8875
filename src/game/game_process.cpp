#include "game/game_process.h"

#include <utility>

namespace launcher::game {

Result<std::shared_ptr<GameProcess>> GameProcess::start(const platform::SpawnOptions& options) {
  LAUNCHER_TRY_ASSIGN(platform::SpawnedProcess spawned, platform::spawn_process(options));
  return std::make_shared<GameProcess>(std::move(spawned));
}

GameProcess::GameProcess(platform::SpawnedProcess spawned)
    : child_(std::move(spawned.process)),
      stdin_pipe_(std::move(spawned.stdin_pipe)),
      stdout_pipe_(std::move(spawned.stdout_pipe)),
      stderr_pipe_(std::move(spawned.stderr_pipe)) {}

std::optional<platform::PipeEnd> GameProcess::take_stdin() {
  std::lock_guard lock(pipes_mutex_);
  return std::exchange(stdin_pipe_, std::nullopt);
}

std::optional<platform::PipeEnd> GameProcess::take_stdout() {
  std::lock_guard lock(pipes_mutex_);
  return std::exchange(stdout_pipe_, std::nullopt);
}

std::optional<platform::PipeEnd> GameProcess::take_stderr() {
  std::lock_guard lock(pipes_mutex_);
  return std::exchange(stderr_pipe_, std::nullopt);
}

}  // namespace launcher::game
