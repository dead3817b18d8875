#include "platform/java_probe.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "platform/process.h"

namespace launcher::platform {

namespace {

using Clock = std::chrono::steady_clock;

int millis_left(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// Reads both pipes until both end or the deadline passes; false on the deadline.
bool collect(PipeEnd& out, PipeEnd& err, ProbeOutput& output, Clock::time_point deadline,
             std::size_t max_bytes) {
  std::string* sinks[2] = {&output.standard_output, &output.standard_error};
  PipeEnd* pipes[2] = {&out, &err};
  pollfd fds[2] = {{out.fd(), POLLIN, 0}, {err.fd(), POLLIN, 0}};
  char buffer[4096];
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    const int left = millis_left(deadline);
    if (left == 0) return false;
    int n = ::poll(fds, 2, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      auto got = pipes[i]->read(buffer, sizeof buffer);
      if (!got.ok() || *got == 0) {
        fds[i].fd = -1;  // poll skips negative descriptors
        continue;
      }
      // Keep reading past the cap so the child never blocks on a full pipe.
      std::string& sink = *sinks[i];
      std::size_t room = max_bytes > sink.size() ? max_bytes - sink.size() : 0;
      sink.append(buffer, std::min(room, *got));
    }
  }
  return true;
}

// Waits for the child to end until the deadline; false when it had to be killed.
bool finish(ChildProcess& child, Clock::time_point deadline) {
  while (true) {
    auto exited = child.has_exited();
    if (!exited.ok() || *exited) break;
    if (Clock::now() >= deadline) {
      (void)child.terminate();
      (void)child.wait();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return child.wait().ok();
}

}  // namespace

std::optional<ProbeOutput> run_probe(const std::string& program,
                                     const std::vector<std::string>& args,
                                     std::chrono::milliseconds timeout, std::size_t max_bytes) {
  const Clock::time_point deadline = Clock::now() + timeout;
  SpawnOptions options;
  options.program = program;
  options.args = args;
  options.pipe_stdin = true;  // closed at once: the probe reads no input
  options.pipe_stdout = true;
  options.pipe_stderr = true;
  auto spawned = spawn_process(options);
  if (!spawned.ok()) return std::nullopt;
  spawned->stdin_pipe.reset();

  ProbeOutput output;
  const bool in_time =
      collect(*spawned->stdout_pipe, *spawned->stderr_pipe, output, deadline, max_bytes);
  if (!in_time) {
    (void)spawned->process->terminate();
    (void)spawned->process->wait();
    return std::nullopt;
  }
  if (!finish(*spawned->process, deadline)) return std::nullopt;
  return output;
}

}  // namespace launcher::platform
