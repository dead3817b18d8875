// Child processes: programs started for the player (not followed), and the game's process
// with its pipes, shared between the one thread that waits for it and whoever may stop it.
//
// Every start hands the program its arguments one by one (never through a shell), and the
// child inherits the launcher's environment, working folder and standard streams unless a
// start option says otherwise. Nothing here waits for "any child": each process is reaped
// only through its own handle, so no exit is ever taken from another waiter.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace launcher::platform {

// Starts `program` (looked up in PATH when it holds no "/") with `args` as its arguments
// and does not wait for it; a thread of its own reaps it when it ends. The child inherits
// no descriptor of ours besides the standard streams. The error is the
// system's description of why it could not start (for a missing program: no such file).
Status start_detached(const std::string& program, const std::vector<std::string>& args);

// One end of a pipe to a child; closed when it goes away.
class PipeEnd {
 public:
  explicit PipeEnd(int fd) : fd_(fd) {}
  PipeEnd(PipeEnd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  PipeEnd& operator=(PipeEnd&& other) noexcept;
  PipeEnd(const PipeEnd&) = delete;
  PipeEnd& operator=(const PipeEnd&) = delete;
  ~PipeEnd() { close(); }

  int fd() const { return fd_; }
  // Up to `size` bytes; 0 at the end of the stream.
  Result<std::size_t> read(char* buffer, std::size_t size);
  // Writes all of `data`.
  Status write(std::string_view data);
  void close();

 private:
  int fd_ = -1;
};

// How a process ended.
struct ExitStatus {
  bool signaled = false;  // ended by a signal (`code` is its number), else exited
  int code = 0;           // exit code, or signal number

  bool success() const { return !signaled && code == 0; }
  // "код выхода 0", "сигнал 9"
  std::string describe() const;
  bool operator==(const ExitStatus&) const = default;
};

// A started child process, referred to by a process file descriptor, so that a signal can
// never reach another process that later got the same id. Shared: the exit watcher waits
// on it and reaps it, a stop request may end it meanwhile, and the handle is closed once,
// when the last holder lets go. A process that nobody waited for is reaped in the
// background when the last holder lets go.
class ChildProcess {
 public:
  ChildProcess(int pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  int pid() const { return pid_; }

  // Waits until the process has ended and reaps it. The first caller reaps; any other
  // caller waits for that and gets the same status.
  Result<ExitStatus> wait();
  // Without waiting: whether the process has ended (reaped or not yet).
  Result<bool> has_exited() const;
  // The status once reaped.
  std::optional<ExitStatus> exit_status() const;

  // Ends the process forcibly unless it has been reaped already. True when a signal was
  // sent, false when the process had already been reaped. Does not wait.
  Result<bool> terminate();
  // How many times terminate() sent a signal.
  int terminations() const;

 private:
  const int pid_;
  const int pidfd_;
  mutable std::mutex mutex_;
  std::condition_variable reaped_signal_;
  bool waiting_ = false;
  std::optional<ExitStatus> status_;
  std::optional<Error> wait_error_;
  int terminations_ = 0;
};

struct SpawnOptions {
  std::string program;  // looked up in PATH when it holds no "/"
  std::vector<std::string> args;
  std::optional<std::filesystem::path> working_dir;  // none: the launcher's own
  bool pipe_stdin = false;                           // otherwise inherited
  bool pipe_stdout = false;
  bool pipe_stderr = false;
};

// A started child with the launcher's ends of the pipes that were asked for. Dropping the
// record closes the pipes it still holds and lets go of the process.
struct SpawnedProcess {
  std::shared_ptr<ChildProcess> process;
  std::optional<PipeEnd> stdin_pipe;   // write end
  std::optional<PipeEnd> stdout_pipe;  // read end
  std::optional<PipeEnd> stderr_pipe;  // read end
};

// Starts a child as `options` says. The child inherits no descriptor of ours besides its
// three standard streams.
Result<SpawnedProcess> spawn_process(const SpawnOptions& options);

}  // namespace launcher::platform
