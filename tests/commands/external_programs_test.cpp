// Programs started for the player: the link opener and the log console.
#include <gtest/gtest.h>

#include <set>

#include "command_fixture.h"
#include "commands/external_links.h"
#include "commands/log_console.h"
#include "game/game_process.h"
#include "shell/game_stop.h"

namespace launcher::commands {
namespace {

namespace fs = std::filesystem;
using desktop::Answer;
using launcher::testing::read_file;
using launcher::testing::write_file;
using testing::argument_recorder;
using testing::CommandFixture;
using testing::recorded_arguments;

// Replaces the real opener or terminal with a script that writes down its arguments, so a test can
// see what was started and with which words.
class ExternalPrograms : public CommandFixture {
 protected:
  fs::path out() const { return dir() / "args"; }
  // Every call rewrites the same script, but run numbers go on counting because the script's
  // marker folders stay beside it: two recorders in one test give args.1 and args.2. The leading
  // words come before whatever the code under test appends.
  ProgramCommand recorder(std::vector<std::string> leading = {}) const {
    return {argument_recorder(dir() / "recorder", out()).string(), std::move(leading)};
  }
  // Looks for the first run's file after a short pause, so it only means something while no
  // earlier run in the same test has been recorded.
  bool started_none() const {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return !fs::exists(out().string() + ".1");
  }
};

// Each link goes through the command and through open_url directly. The command does not use the
// recorder, so the final check that nothing started speaks for the direct calls.
TEST_F(ExternalPrograms, OnlyLowerCaseWebLinksAreOpened) {
  for (std::string link : {"HTTPS://example.org", "Http://x", "mailto:a@b.c", "file:///etc/passwd",
                           "javascript:alert(1)", "example.org", "", "  ", "ftp://x", "https:/x"}) {
    EXPECT_EQ(call("open_external", {{"url", link}}), Answer::error(std::string(kNotAWebLinkText)))
        << link;
    EXPECT_EQ(open_url(link, recorder()).error().short_text(), kNotAWebLinkText) << link;
  }
  EXPECT_TRUE(started_none());
  EXPECT_FALSE(call("open_external", nlohmann::json::object()).ok);  // no url
}

TEST_F(ExternalPrograms, AnAcceptedLinkReachesTheOpenerTrimmedAndWhole) {
  // Blanks are trimmed at the ends only. The inner space, quotes and ampersand must arrive
  // unchanged in one argument, which would fail if the link passed through a shell's word
  // splitting.
  ASSERT_TRUE(open_url(" \n https://example.org/a b?q=\"x\"&y='z' \t", recorder()).ok());
  // The bare scheme is enough to be accepted; nothing after it is required. The fixed word must
  // come before the link.
  ASSERT_TRUE(open_url("http://", recorder({"--fixed"})).ok());
  auto first = recorded_arguments(out(), 1);
  auto second = recorded_arguments(out(), 2);
  ASSERT_TRUE(first && second);
  // The two runs may finish in either order.
  std::set<std::vector<std::string>> runs{*first, *second};
  EXPECT_EQ(runs, (std::set<std::vector<std::string>>{{"https://example.org/a b?q=\"x\"&y='z'"},
                                                      {"--fixed", "http://"}}));
  // A program that cannot be found is reported by the call itself, with the system's code, not
  // left to be noticed later.
  Status missing = open_url("https://example.org", {"launcher-test-no-such-opener", {}});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().code(), std::errc::no_such_file_or_directory);
}

TEST_F(ExternalPrograms, TheConsoleFollowsTheLogFileGivenAsItsOwnArgument) {
  // A data folder whose path would break or inject into a command text.
  platform::ScopedUserFolders odd({dir() / "it's \"odd\"; $(x) dir", std::nullopt, std::nullopt});
  // The expected path is built from the same odd folder name, so the comparison below shows that
  // its quotes, semicolon and dollar sign arrive literally.
  const fs::path log_file = dir() / "it's \"odd\"; $(x) dir" / kDataFolderName / kLogFileName;
  // The first terminal does not exist, so success depends on moving on to the second one.
  const std::vector<ProgramCommand> consoles = {{"launcher-test-no-such-terminal", {"-x"}},
                                                recorder({"-e"})};
  ASSERT_TRUE(open_log_console(state(), consoles).ok());
  auto args = recorded_arguments(out(), 1);
  ASSERT_TRUE(args);
  std::vector<std::string> want = {"-e"};
  // The terminal's own option comes first, then the follow command word by word. Joining these
  // words into one string would make the lists differ.
  for (const auto& arg : follow_log_command(log_file.string())) want.push_back(arg);
  EXPECT_EQ(*args, want);
  EXPECT_EQ(args->back(), log_file.string());
  // Opening the console creates a missing log as an empty file, so the follower has something to
  // open.
  ASSERT_TRUE(fs::exists(log_file));
  EXPECT_EQ(read_file(log_file), "");

  // An existing log keeps its content; every call starts another console.
  write_file(log_file, "line one\n");
  ASSERT_TRUE(open_log_console(state(), consoles).ok());
  EXPECT_TRUE(recorded_arguments(out(), 2));
  EXPECT_EQ(read_file(log_file), "line one\n");
}

// With no other candidate left, the start error of the one terminal becomes the result. The log
// file exists even so, because it is created whether or not a console starts.
TEST_F(ExternalPrograms, AConsoleThatCannotStartGivesTheSystemsReason) {
  Status failed = open_log_console(state(), {{"launcher-test-no-such-terminal", {}}});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().code(), std::errc::no_such_file_or_directory);
  EXPECT_TRUE(fs::exists(data_dir() / kLogFileName));
}

// The sleep outlasts the test, so the game is surely running when the console is first asked for.
// That call still succeeds: holding the console back is not an error, and the record stays as it
// was.
TEST_F(ExternalPrograms, TheConsoleWaitsWhileTheRecordedGameRuns) {
  platform::SpawnOptions options;
  options.program = "sleep";
  options.args = {"60"};
  auto game = game::GameProcess::start(options).value();
  record_game_process(state(), game);
  EXPECT_TRUE(open_log_console(state(), {recorder()}).ok());
  EXPECT_TRUE(started_none());
  EXPECT_EQ(*state().game_process->lock(), game);

  // Once the game has ended its record is cleared and the console starts.
  ASSERT_TRUE(game->terminate().value());
  // Waiting reaps the child, so the next call finds a game that has really ended rather than one
  // that has merely been sent a signal.
  ASSERT_TRUE(game->wait().ok());
  EXPECT_TRUE(open_log_console(state(), {recorder()}).ok());
  EXPECT_TRUE(recorded_arguments(out(), 1));
  EXPECT_FALSE(*state().game_process->lock());
}

TEST_F(ExternalPrograms, AnUnusableDataFolderIsAnsweredWithItsMessage) {
  // A plain file as the parent makes creating the data folder fail with "not a directory",
  // whatever user runs the test.
  write_file(dir() / "blocked", "a file where the data folder's parent should be");
  platform::ScopedUserFolders blocked({dir() / "blocked", std::nullopt, std::nullopt});
  // The message, and why.
  const std::string want = std::string(kDataDirErrorMessage) + ": " +
                           os_reason_text(std::make_error_code(std::errc::not_a_directory));
  EXPECT_EQ(call("open_log_console"), Answer::error(want));
  EXPECT_EQ(open_log_console(state(), {recorder()}).error().short_text(), want);
  EXPECT_TRUE(started_none());
}

}  // namespace
}  // namespace launcher::commands
