/*
 * Tests the cutting of a game's output into lines and the watching for its exit. The splitter is
 * driven directly through split, while the process tests start a real sh script, so they depend on
 * that program being on the host. Reader and watcher callbacks arrive from other threads and meet
 * the test in Collected, whose mutex guards the lines and whose wait has a time limit. The process
 * object passes from the test to the watcher, and a weak pointer shows when it has been released.
 */
#include "game/game_watch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace launcher::game {
namespace {

using namespace std::chrono_literals;

// finish must follow the last feed: text after the last line feed is held back until then, so
// without it "\n\nlast" would give two empty lines and lose "last".
std::vector<std::string> split(const std::vector<std::string>& chunks) {
  std::vector<std::string> lines;
  OutputLines splitter([&](std::string line) { lines.push_back(std::move(line)); });
  for (const auto& chunk : chunks) splitter.feed(chunk);
  splitter.finish();
  return lines;
}

TEST(OutputLines, CutsAtLineFeedsWhereverTheChunksEnd) {
  struct Case {
    std::vector<std::string> chunks;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {{"one\ntwo\n"}, {"one", "two"}},
      {{"on", "e\ntw", "o\n"}, {"one", "two"}},
      // The carriage return of a CR LF ending goes; one inside a line stays.
      {{"dos\r\n", "mid\rdle\n"}, {"dos", "mid\rdle"}},
      {{"cr\r", "\nnext\n"}, {"cr", "next"}},
      // Empty lines are lines too; what follows the last line feed comes at the end.
      {{"\n\nlast"}, {"", "", "last"}},
      {{"", "x"}, {"x"}},
      {{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(split(c.chunks), c.lines);
}

TEST(OutputLines, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  // A line in a single-byte code page ("Привет" in CP1251) is kept, not dropped.
  EXPECT_EQ(split({"\xcf\xf0\xe8\n", "ok \xd0\xbf\n"}),
            (std::vector<std::string>{"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd", "ok \xd0\xbf"}));
}

// Lines handed to a sink by other threads, with a wait for their number.
class Collected {
 public:
  void add(std::string line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
    changed_.notify_all();
  }
  // The predicate is checked under the lock, so lines added before the call count at once. After
  // ten seconds the lines gathered so far are returned anyway, and the caller's comparison fails
  // instead of the test hanging.
  std::vector<std::string> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 10s, [&] { return lines_.size() >= count; });
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
};

std::shared_ptr<GameProcess> start_shell(const std::string& script) {
  platform::SpawnOptions options;
  options.program = "sh";
  options.args = {"-c", script};
  options.pipe_stdout = true;
  options.pipe_stderr = true;
  auto started = GameProcess::start(options);
  // ASSERT macros need a void function, so a failed start is reported by throwing, which
  // GoogleTest records as a failure of the running test.
  if (!started.ok()) throw std::runtime_error(started.error().full_text());
  return *started;
}

TEST(GameWatch, ReadersLabelBothStreamsAndTheWatcherSeesTheExitOnce) {
  // The second output line has no line feed and is complete only at the end of the stream; the
  // error line ends in CR LF.
  auto process = start_shell("printf 'out one\\nout two'; printf 'err\\r\\n' >&2; exit 3");
  Collected out;
  Collected err;
  ASSERT_TRUE(
      spawn_output_reader(process->take_stdout(), std::string(kStdoutLabel), [&](std::string line) {
        out.add(std::move(line));
      }).ok());
  ASSERT_TRUE(
      spawn_output_reader(process->take_stderr(), std::string(kStderrLabel), [&](std::string line) {
        err.add(std::move(line));
      }).ok());
  EXPECT_TRUE(spawn_output_reader(std::nullopt, "unused", {}).ok());

  Collected watched;
  std::atomic<int> ended{0};
  std::atomic<int> presence{0};
  std::atomic<int> shown{0};
  ExitActions actions;
  actions.log = [&](std::string line) { watched.add(std::move(line)); };
  actions.game_ended = [&] { ++ended; };
  actions.reset_presence = [&] { ++presence; };
  actions.show_window = [&] {
    ++shown;
    watched.add("shown");
  };
  // Taken before the move below, after which process is empty.
  std::weak_ptr<GameProcess> alive = process;
  ASSERT_TRUE(spawn_exit_watcher(std::move(process), "Steve", true, actions).ok());

  EXPECT_EQ(out.wait_for(2), (std::vector<std::string>{"[game] out one", "[game] out two"}));
  EXPECT_EQ(err.wait_for(1), (std::vector<std::string>{"[game:err] err"}));
  // The counters below are read with no wait of their own, so the test needs game_ended and
  // reset_presence to have run before show_window adds "shown".
  std::vector<std::string> lines = watched.wait_for(2);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("Steve"), std::string::npos);
  EXPECT_NE(lines[0].find("код выхода 3"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1], "shown");
  EXPECT_EQ(ended.load(), 1);
  EXPECT_EQ(presence.load(), 1);
  EXPECT_EQ(shown.load(), 1);
  // The watcher let go of the game when it finished.
  for (int i = 0; i < 100 && !alive.expired(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(alive.expired());
}

TEST(GameWatch, WithoutTheHideOptionTheWindowIsLeftAlone) {
  auto process = start_shell("exit 0");
  std::atomic<int> shown{0};
  ExitActions actions;
  actions.show_window = [&] { ++shown; };
  game_exit_watcher(process, "Alex", false, actions);  // on this thread: returns after the exit
  EXPECT_EQ(shown.load(), 0);
  EXPECT_TRUE(process->has_exited().value());
}

}  // namespace
}  // namespace launcher::game
