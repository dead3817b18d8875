#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

#include "platform/write_all.h"

// glibc 2.36's header declares these without C linkage.
extern "C" {
#include <sys/pidfd.h>
}

extern char** environ;

namespace launcher::platform {
namespace {

// waitid's id type for a process file descriptor (linux/wait.h; glibc's idtype_t lacks it).
constexpr idtype_t kPidfdIdType = static_cast<idtype_t>(3);

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

ExitStatus status_from(const siginfo_t& info) {
  ExitStatus status;
  status.signaled = info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED;
  status.code = info.si_status;
  return status;
}

// waitid on the process's descriptor, repeated when a signal interrupts it.
int wait_pidfd(int pidfd, siginfo_t& info, int options) {
  for (;;) {
    info = {};
    if (::waitid(kPidfdIdType, static_cast<id_t>(pidfd), &info, options) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

// File actions and attributes shared by every start. The child gets a clean signal mask
// and the default SIGPIPE action, whatever the launcher's threads block or ignore.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attr_);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr_, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr_, &defaults);
    posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  int dup_onto(int fd, int target) {
    return posix_spawn_file_actions_adddup2(&actions_, fd, target);
  }
  int chdir(const std::filesystem::path& dir) {
    return posix_spawn_file_actions_addchdir_np(&actions_, dir.c_str());
  }
  // Last action: nothing of ours but the standard streams reaches the program.
  int close_the_rest() { return posix_spawn_file_actions_addclosefrom_np(&actions_, 3); }

  // 0 and the child's id, or the error number.
  int spawn(const std::string& program, const std::vector<std::string>& args, pid_t& pid) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    return posix_spawnp(&pid, program.c_str(), &actions_, &attr_, argv.data(), environ);
  }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

// Reaps one child of ours by its id (never "any child") on a detached thread.
void reap_in_background(pid_t pid) {
  try {
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the child stays a zombie until the launcher ends.
  }
}

}  // namespace

Status start_detached(const std::string& program, const std::vector<std::string>& args) {
  SpawnSetup setup;
  if (int err = setup.close_the_rest(); err != 0) return Error::from_errno(err);
  pid_t pid = 0;
  if (int err = setup.spawn(program, args, pid); err != 0) return Error::from_errno(err);
  reap_in_background(pid);
  return {};
}

PipeEnd& PipeEnd::operator=(PipeEnd&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Result<std::size_t> PipeEnd::read(char* buffer, std::size_t size) {
  for (;;) {
    ssize_t n = ::read(fd_, buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return Error::from_errno(errno);
  }
}

Status PipeEnd::write(std::string_view data) {
  return write_all(fd_, data);
}

void PipeEnd::close() {
  close_fd(fd_);
}

std::string ExitStatus::describe() const {
  return (signaled ? "сигнал " : "код выхода ") + std::to_string(code);
}

ChildProcess::~ChildProcess() {
  if (!status_ && !waiting_) {
    // Nobody waited: reap it in the background so that no zombie is left. The id is still
    // ours until then, so it cannot name another process.
    int pidfd = pidfd_;
    try {
      std::thread([pidfd] {
        siginfo_t info;
        wait_pidfd(pidfd, info, WEXITED);
        ::close(pidfd);
      }).detach();
      return;
    } catch (const std::system_error&) {
    }
  }
  ::close(pidfd_);
}

Result<ExitStatus> ChildProcess::wait() {
  std::unique_lock lock(mutex_);
  if (waiting_) {
    reaped_signal_.wait(lock, [&] { return !waiting_; });
  }
  if (status_) return *status_;
  if (wait_error_) return *wait_error_;
  waiting_ = true;
  lock.unlock();

  // Wait without reaping, so that the process stays a zombie (its id still ours) while a
  // stop request may look at it; then reap under the lock.
  siginfo_t info;
  int err = wait_pidfd(pidfd_, info, WEXITED | WNOWAIT);
  lock.lock();
  if (err == 0) err = wait_pidfd(pidfd_, info, WEXITED);
  waiting_ = false;
  if (err != 0) {
    wait_error_ = Error::from_errno(err);
    reaped_signal_.notify_all();
    return *wait_error_;
  }
  status_ = status_from(info);
  reaped_signal_.notify_all();
  return *status_;
}

Result<bool> ChildProcess::has_exited() const {
  std::lock_guard lock(mutex_);
  if (status_) return true;
  siginfo_t info;
  if (int err = wait_pidfd(pidfd_, info, WEXITED | WNOHANG | WNOWAIT); err != 0)
    return Error::from_errno(err);
  return info.si_pid != 0;
}

std::optional<ExitStatus> ChildProcess::exit_status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

Result<bool> ChildProcess::terminate() {
  std::lock_guard lock(mutex_);
  if (status_) return false;
  if (pidfd_send_signal(pidfd_, SIGKILL, nullptr, 0) != 0) {
    if (errno == ESRCH) return false;
    return Error::from_errno(errno);
  }
  ++terminations_;
  return true;
}

int ChildProcess::terminations() const {
  std::lock_guard lock(mutex_);
  return terminations_;
}

Result<SpawnedProcess> spawn_process(const SpawnOptions& options) {
  // [0] read end, [1] write end; the child's end goes onto its standard stream.
  int pipes[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
  const bool wanted[3] = {options.pipe_stdin, options.pipe_stdout, options.pipe_stderr};
  auto close_all = [&] {
    for (auto& pipe : pipes) {
      close_fd(pipe[0]);
      close_fd(pipe[1]);
    }
  };
  for (int stream = 0; stream < 3; ++stream) {
    if (wanted[stream] && ::pipe2(pipes[stream], O_CLOEXEC) != 0) {
      Error error = Error::from_errno(errno);
      close_all();
      return error;
    }
  }

  SpawnSetup setup;
  int err = 0;
  for (int stream = 0; stream < 3 && err == 0; ++stream) {
    if (!wanted[stream]) continue;
    int child_end = stream == 0 ? pipes[stream][0] : pipes[stream][1];
    err = setup.dup_onto(child_end, stream);
  }
  if (err == 0 && options.working_dir) err = setup.chdir(*options.working_dir);
  if (err == 0) err = setup.close_the_rest();
  pid_t pid = 0;
  if (err == 0) err = setup.spawn(options.program, options.args, pid);
  if (err != 0) {
    close_all();
    return Error::from_errno(err);
  }

  // The child holds its own ends now; closing ours lets the readers see the end of file.
  close_fd(pipes[0][0]);
  close_fd(pipes[1][1]);
  close_fd(pipes[2][1]);

  int pidfd = pidfd_open(pid, 0);
  if (pidfd < 0) {
    Error error = Error::from_errno(errno);
    ::kill(pid, SIGKILL);  // not reaped yet, so the id is still this child's
    reap_in_background(pid);
    close_all();
    return error;
  }

  SpawnedProcess game;
  game.process = std::make_shared<ChildProcess>(pid, pidfd);
  if (pipes[0][1] >= 0) game.stdin_pipe.emplace(std::exchange(pipes[0][1], -1));
  if (pipes[1][0] >= 0) game.stdout_pipe.emplace(std::exchange(pipes[1][0], -1));
  if (pipes[2][0] >= 0) game.stderr_pipe.emplace(std::exchange(pipes[2][0], -1));
  return game;
}

}  // namespace launcher::platform
