// The running game's process as the launcher shares it.
//
// The launch starts it, takes the output and error pipes out for the two readers, records
// the process in the state's `game_process` slot (where a stop or the log console finds
// it) and hands it to the exit watcher. The watcher is the only one that waits for it and
// reaps it; a stop only signals a process that has not been reaped, so another process
// that later got the same id is never hit. The process handle is closed once, when the
// last holder lets go.
#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "core/error.h"
#include "platform/process.h"

namespace launcher::game {

class GameProcess {
 public:
  // Starts the program of `options` and keeps the pipes it asked for.
  static Result<std::shared_ptr<GameProcess>> start(const platform::SpawnOptions& options);
  explicit GameProcess(platform::SpawnedProcess spawned);

  int pid() const { return child_->pid(); }

  // The launcher's pipe ends, each handed out once.
  std::optional<platform::PipeEnd> take_stdin();
  std::optional<platform::PipeEnd> take_stdout();
  std::optional<platform::PipeEnd> take_stderr();

  // For the exit watcher: waits until the game has ended and reaps it.
  Result<platform::ExitStatus> wait() { return child_->wait(); }
  // Without waiting.
  Result<bool> has_exited() const { return child_->has_exited(); }
  // Ends the game forcibly unless it has been reaped already; true when a signal was sent.
  Result<bool> terminate() { return child_->terminate(); }
  // How many times terminate() sent a signal.
  int terminations() const { return child_->terminations(); }

 private:
  std::shared_ptr<platform::ChildProcess> child_;
  std::mutex pipes_mutex_;
  std::optional<platform::PipeEnd> stdin_pipe_;
  std::optional<platform::PipeEnd> stdout_pipe_;
  std::optional<platform::PipeEnd> stderr_pipe_;
};

}  // namespace launcher::game
