#include "platform/java_probe.h"

#include <algorithm>

#if !defined(_WIN32)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;
#endif

namespace launcher::platform {

#if defined(_WIN32)

// The Windows process layer replaces this; a missing probe only leaves the log without
// the Java version.
std::optional<ProbeOutput> run_probe(const std::string&, const std::vector<std::string>&,
                                     std::chrono::milliseconds, std::size_t) {
  return std::nullopt;
}

#else

namespace {

using Clock = std::chrono::steady_clock;

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

bool make_pipe(Fd& read_end, Fd& write_end) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  read_end.reset(fds[0]);
  write_end.reset(fds[1]);
  return true;
}

class SpawnSetup {
 public:
  SpawnSetup() {
    ok_ = ::posix_spawn_file_actions_init(&actions_) == 0;
    if (ok_ && ::posix_spawnattr_init(&attr_) != 0) {
      ::posix_spawn_file_actions_destroy(&actions_);
      ok_ = false;
    }
  }
  ~SpawnSetup() {
    if (!ok_) return;
    ::posix_spawnattr_destroy(&attr_);
    ::posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  bool ok() const { return ok_; }
  posix_spawn_file_actions_t* actions() { return &actions_; }
  posix_spawnattr_t* attr() { return &attr_; }

 private:
  bool ok_ = false;
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

// Waits for the child until the deadline; kills it when it is still running then.
// Reaps only `pid`.
void finish_child(pid_t pid, Clock::time_point deadline, bool& ended_in_time) {
  while (true) {
    int status = 0;
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno != EINTR)) return;
    if (r == 0 && Clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ended_in_time = false;
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

std::optional<ProbeOutput> run_probe(const std::string& program,
                                     const std::vector<std::string>& args,
                                     std::chrono::milliseconds timeout, std::size_t max_bytes) {
  const Clock::time_point deadline = Clock::now() + timeout;
  Fd out_read, out_write, err_read, err_write;
  if (!make_pipe(out_read, out_write) || !make_pipe(err_read, err_write)) return std::nullopt;

  SpawnSetup setup;
  if (!setup.ok()) return std::nullopt;
  sigset_t no_signals;
  sigemptyset(&no_signals);
  if (::posix_spawn_file_actions_addopen(setup.actions(), 0, "/dev/null", O_RDONLY, 0) != 0 ||
      ::posix_spawn_file_actions_adddup2(setup.actions(), out_write.get(), 1) != 0 ||
      ::posix_spawn_file_actions_adddup2(setup.actions(), err_write.get(), 2) != 0 ||
      ::posix_spawnattr_setsigmask(setup.attr(), &no_signals) != 0 ||
      ::posix_spawnattr_setflags(setup.attr(), POSIX_SPAWN_SETSIGMASK) != 0) {
    return std::nullopt;
  }

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  if (::posix_spawnp(&pid, program.c_str(), setup.actions(), setup.attr(), argv.data(), environ) !=
      0) {
    return std::nullopt;
  }
  // The child holds its own copies; ours would keep the pipes from ever ending.
  out_write.reset();
  err_write.reset();

  ProbeOutput output;
  std::string* sinks[2] = {&output.standard_output, &output.standard_error};
  pollfd fds[2] = {{out_read.get(), POLLIN, 0}, {err_read.get(), POLLIN, 0}};
  bool ended_in_time = true;
  char buffer[4096];
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      ended_in_time = false;
      break;
    }
    int n = ::poll(fds, 2, static_cast<int>(left.count()));
    if (n < 0) {
      if (errno == EINTR) continue;
      ended_in_time = false;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got <= 0) {
        fds[i].fd = -1;  // poll skips negative descriptors
        continue;
      }
      std::string& sink = *sinks[i];
      size_t room = max_bytes > sink.size() ? max_bytes - sink.size() : 0;
      sink.append(buffer, std::min(room, static_cast<size_t>(got)));
    }
  }
  if (!ended_in_time) {
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return std::nullopt;
  }
  finish_child(pid, deadline, ended_in_time);
  if (!ended_in_time) return std::nullopt;
  return output;
}

#endif

}  // namespace launcher::platform
