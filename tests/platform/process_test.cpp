#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace launcher::platform {
namespace {

using launcher::testing::read_file;
using launcher::testing::TempDir;
using launcher::testing::write_file;
namespace fs = std::filesystem;

// A script that writes each of its arguments on a line of `out`.
fs::path argument_recorder(const TempDir& dir, const fs::path& out) {
  fs::path script = dir / "record-args";
  write_file(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + out.string() + ".part'\nmv '" +
                         out.string() + ".part' '" + out.string() + "'\n");
  fs::permissions(script, fs::perms::owner_all);
  return script;
}

bool wait_for_file(const fs::path& path) {
  for (int i = 0; i < 500; ++i) {
    if (fs::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::string read_all(PipeEnd& pipe) {
  std::string out;
  char buffer[256];
  for (;;) {
    auto n = pipe.read(buffer, sizeof buffer);
    if (!n.ok() || *n == 0) return out;
    out.append(buffer, *n);
  }
}

TEST(StartDetached, PassesEachArgumentWhole) {
  TempDir dir;
  fs::path out = dir / "args.txt";
  fs::path script = argument_recorder(dir, out);
  ASSERT_TRUE(
      start_detached(script.string(), {"one", "two words", "it's \"quoted\"; $(x)", ""}).ok());
  ASSERT_TRUE(wait_for_file(out));
  EXPECT_EQ(read_file(out), "one\ntwo words\nit's \"quoted\"; $(x)\n\n");
}

TEST(StartDetached, MissingProgramGivesTheSystemsDescription) {
  Status started = start_detached("launcher-test-no-such-program", {"x"});
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error().code(), std::errc::no_such_file_or_directory);
  EXPECT_EQ(started.error().short_text(),
            os_reason_text(std::make_error_code(std::errc::no_such_file_or_directory)));
}

TEST(SpawnProcess, PipesWorkingFolderAndExitCode) {
  TempDir dir;
  SpawnOptions options;
  options.program = "sh";
  options.args = {"-c", "read line; echo \"got $line in $(pwd)\"; echo oops >&2; exit 3"};
  options.working_dir = dir.path();
  options.pipe_stdin = options.pipe_stdout = options.pipe_stderr = true;
  auto started = spawn_process(options);
  ASSERT_TRUE(started.ok()) << started.error().full_text();
  SpawnedProcess game = std::move(started).value();
  ASSERT_TRUE(game.stdin_pipe && game.stdout_pipe && game.stderr_pipe);
  ASSERT_TRUE(game.stdin_pipe->write("hello\n").ok());
  game.stdin_pipe->close();
  EXPECT_EQ(read_all(*game.stdout_pipe),
            "got hello in " + fs::canonical(dir.path()).string() + "\n");
  EXPECT_EQ(read_all(*game.stderr_pipe), "oops\n");
  auto status = game.process->wait();
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(*status, (ExitStatus{false, 3}));
  EXPECT_EQ(status->describe(), "код выхода 3");
  // A later waiter gets the same status; there is nothing left to end.
  EXPECT_EQ(*game.process->wait(), (ExitStatus{false, 3}));
  EXPECT_EQ(game.process->terminate().value(), false);
  EXPECT_EQ(game.process->terminations(), 0);
}

TEST(SpawnProcess, InheritsNoStrayDescriptor) {
  int stray = ::open("/dev/null", O_RDONLY);  // without close-on-exec
  ASSERT_GE(stray, 3);
  SpawnOptions options;
  options.program = "sh";
  options.args = {
      "-c", "[ -e /proc/self/fd/" + std::to_string(stray) + " ] && echo leaked || echo clean"};
  options.pipe_stdout = true;
  auto game = spawn_process(options);
  ::close(stray);
  ASSERT_TRUE(game.ok());
  EXPECT_EQ(read_all(*game->stdout_pipe), "clean\n");
  EXPECT_FALSE(game->stdin_pipe || game->stderr_pipe);
  EXPECT_TRUE(game->process->wait().ok());
}

TEST(SpawnProcess, StartFailures) {
  SpawnOptions missing;
  missing.program = "launcher-test-no-such-program";
  missing.pipe_stdout = true;
  auto a = spawn_process(missing);
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error().code(), std::errc::no_such_file_or_directory);

  SpawnOptions bad_dir;
  bad_dir.program = "true";
  bad_dir.working_dir = "/nonexistent/launcher-test";
  EXPECT_FALSE(spawn_process(bad_dir).ok());
}

TEST(ChildProcess, TerminateSignalsOnlyUntilReaped) {
  SpawnOptions options;
  options.program = "sleep";
  options.args = {"60"};
  auto game = spawn_process(options);
  ASSERT_TRUE(game.ok());
  std::shared_ptr<ChildProcess> child = game->process;
  EXPECT_FALSE(child->has_exited().value());

  // The watcher is the one that waits and reaps.
  auto watcher = std::async(std::launch::async, [child] { return child->wait(); });
  EXPECT_EQ(watcher.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);

  EXPECT_TRUE(child->terminate().value());
  auto status = watcher.get();
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(*status, (ExitStatus{true, 9}));
  EXPECT_TRUE(child->has_exited().value());
  EXPECT_FALSE(child->terminate().value());
  EXPECT_EQ(child->terminations(), 1);
}

TEST(ChildProcess, HasExitedBeforeAnyoneWaits) {
  SpawnOptions options;
  options.program = "true";
  auto game = spawn_process(options);
  ASSERT_TRUE(game.ok());
  bool exited = false;
  for (int i = 0; i < 500 && !exited; ++i) {
    exited = game->process->has_exited().value();
    if (!exited) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(exited);
  EXPECT_FALSE(game->process->exit_status());  // seen, not reaped
  EXPECT_EQ(*game->process->wait(), (ExitStatus{false, 0}));
}

}  // namespace
}  // namespace launcher::platform
