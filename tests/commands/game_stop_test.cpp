/*
 * Runs stop_game, close_window and delete_profile_files against real child processes and real
 * folders. A test starts a child, puts it in the shared state's game slot and calls a command
 * through the headless window; the command ends the child and empties the slot, while a watcher
 * thread waits for the exit. The child's count of terminations shows whether a signal was sent at
 * all. The profile tests lay out two version folders and a list file, then look at what is left,
 * which also fixes the order of removal.
 */
#include "shell/game_stop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <future>

#include "command_fixture.h"
#include "game/game_process.h"
#include "game/version_folders.h"
#include "records/profile_lists.h"

namespace launcher::commands {
namespace {

namespace fs = std::filesystem;
using desktop::Answer;
using launcher::testing::read_file;
using launcher::testing::write_file;
using testing::CommandFixture;

// A real child as the game, with the exit watcher that waits for it and reaps it.
struct RunningGame {
  std::shared_ptr<game::GameProcess> process;
  // The only waiter for the child. Its result can be taken once, and an invalid future afterwards
  // tells the destructor that the child has already ended.
  std::future<Result<platform::ExitStatus>> watcher;

  // By default the child sleeps for 60 seconds, far longer than a test needs, so it ends early
  // only if something ends it.
  explicit RunningGame(std::vector<std::string> args = {"60"}, std::string program = "sleep") {
    platform::SpawnOptions options;
    options.program = std::move(program);
    options.args = std::move(args);
    auto started = game::GameProcess::start(options);
    if (!started.ok()) throw std::runtime_error(started.error().full_text());
    process = *started;
    // The closure holds its own shared pointer, so the process object lives at least as long as
    // the wait. The async policy is needed for the wait to begin at once on another thread.
    watcher = std::async(std::launch::async, [p = process] { return p->wait(); });
  }
  // Ends a child that a test left running. Without the terminate, the wait, which the future's own
  // destructor would do too, would last until the sleep ran out.
  ~RunningGame() {
    if (watcher.valid()) {
      (void)process->terminate();
      watcher.wait();
    }
  }
  // The watcher's status, once it has one.
  std::optional<platform::ExitStatus> ended(std::chrono::seconds limit = std::chrono::seconds(10)) {
    // A timeout leaves the future valid, so the caller may ask again and the destructor still
    // cleans up. Once a status has been taken by get, this must not be called again.
    if (watcher.wait_for(limit) != std::future_status::ready) return std::nullopt;
    auto status = watcher.get();
    if (!status.ok()) return std::nullopt;
    return *status;
  }
};

ServerProfile named(const std::string& name) {
  ServerProfile profile;
  profile.name = name;
  return profile;
}

using GameStop = CommandFixture;

TEST_F(GameStop, EndsTheRecordedGameExactlyOnce) {
  RunningGame game;
  record_game_process(state(), game.process);
  // The timeout is the proof that the child is still running before the stop, so the exit seen
  // afterwards comes from the command.
  EXPECT_EQ(game.watcher.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);

  EXPECT_EQ(call("stop_game"), Answer::null());
  // The pair means ended by a signal, number 9; a normal exit with code 0 is {false, 0}, as in the
  // next test.
  EXPECT_EQ(game.ended(), (platform::ExitStatus{true, 9}));
  EXPECT_EQ(game.process->terminations(), 1);
  EXPECT_FALSE(*state().game_process->lock());

  // Nothing is left to end: a second stop and a late terminate send nothing.
  EXPECT_EQ(call("stop_game"), Answer::null());
  // Terminating a child that has already ended is a success holding false, not an error, and the
  // count stays at 1.
  EXPECT_FALSE(game.process->terminate().value());
  EXPECT_EQ(game.process->terminations(), 1);
}

TEST_F(GameStop, AGameThatHasEndedIsClearedWithoutASignal) {
  EXPECT_EQ(call("stop_game"), Answer::null());  // nothing recorded

  RunningGame game({}, "true");
  record_game_process(state(), game.process);
  // Waiting for the watcher first makes sure the child has been reaped before stop_game looks at
  // it; otherwise the stop could meet a game that is still running.
  ASSERT_EQ(game.ended(), (platform::ExitStatus{false, 0}));
  EXPECT_EQ(call("stop_game"), Answer::null());
  EXPECT_EQ(game.process->terminations(), 0);
  EXPECT_FALSE(*state().game_process->lock());
}

// With the slot's lock poisoned, the command still answers null but neither signals the game nor
// clears the record. The child is then ended by the destructor of RunningGame.
TEST_F(GameStop, APoisonedSlotIsLeftAlone) {
  RunningGame game;
  record_game_process(state(), game.process);
  testing::poison(*state().game_process);
  EXPECT_EQ(call("stop_game"), Answer::null());
  EXPECT_EQ(game.process->terminations(), 0);
  EXPECT_EQ(*state().game_process->lock(), game.process);
  EXPECT_EQ(game.watcher.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
}

TEST_F(GameStop, CloseWindowEndsTheGameThenClosesTheSendingWindowOnly) {
  RunningGame game;
  record_game_process(state(), game.process);
  // The last argument is the window that sends the command, and it decides which window closes.
  EXPECT_EQ(call("close_window", nlohmann::json::object(), "second"), Answer::null());
  EXPECT_EQ(game.ended(), (platform::ExitStatus{true, 9}));
  ASSERT_TRUE(backend().window("second"));
  // The answer may arrive before the window is marked closed, so this polls for up to about a
  // second (200 times 5 ms) instead of checking once.
  for (int i = 0; i < 200 && !backend().window("second")->closed; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(backend().window("second")->closed);
  EXPECT_FALSE(backend().window("main")->closed);

  // Without a recorded game it only closes.
  EXPECT_EQ(call("close_window"), Answer::null());
}

TEST_F(GameStop, MinimiseAndDragActOnTheSendingWindowOnly) {
  EXPECT_EQ(call("minimize_window", nlohmann::json::object(), "second"), Answer::null());
  EXPECT_EQ(call("start_window_drag", nlohmann::json::object(), "second"), Answer::null());
  // A second drag shows that every call reaches the window: the count must be 2 there and 0 on the
  // other window.
  EXPECT_EQ(call("start_window_drag", nlohmann::json::object(), "second"), Answer::null());
  EXPECT_TRUE(backend().window("second")->minimized);
  EXPECT_EQ(backend().window("second")->drags, 2);
  EXPECT_FALSE(backend().window("main")->minimized);
  EXPECT_EQ(backend().window("main")->drags, 0);
}

// Profile files.

class ProfileFiles : public CommandFixture {
 protected:
  fs::path root() const { return dir() / "game"; }
  // The root is taken as text, not as a path, so a test can send a spelling that differs from the
  // real folder.
  nlohmann::json args(const std::string& name, const std::string& root_text) const {
    return {{"profile", {{"name", name}}}, {"gameDirectory", root_text}};
  }
  // This path and the next come from the game module's own functions, so the tests follow its
  // layout instead of repeating it.
  fs::path first(const std::string& name) const {
    return game::version_dir_in_root(root(), game::ProfileFields{name});
  }
  fs::path second(const std::string& name) const {
    return game::version_dir_in_alt_root(root(), game::ProfileFields{name});
  }
  fs::path list_file(const std::string& name) const {
    return data_dir() / profile_list_file_name(named(name));
  }
  // Puts something in all three places that a removal must clear. The asserts leave only this
  // helper when they fail, not the test that called it.
  void install(const std::string& name) {
    write_file(first(name) / "versions" / "1.20" / "1.20.json", "{}");
    write_file(second(name) / "mods" / "a.jar", "jar");
    ASSERT_TRUE(write_profile_list(named(name), {"mod-a"}).ok());
    ASSERT_TRUE(fs::exists(list_file(name)));
  }
};

// Beta is installed the same way and must survive whole, which shows that the removal is limited
// to the named profile and not to the folders the profiles share.
TEST_F(ProfileFiles, RemovesBothVersionFoldersAndTheListOfThatProfileOnly) {
  install("Alpha");
  install("Beta");
  Answer answer = call("delete_profile_files", args("Alpha", root().string()));
  EXPECT_EQ(answer, Answer::null()) << answer.text;
  EXPECT_FALSE(fs::exists(first("Alpha")));
  EXPECT_FALSE(fs::exists(second("Alpha")));
  EXPECT_FALSE(fs::exists(list_file("Alpha")));
  EXPECT_TRUE(fs::exists(first("Beta") / "versions"));
  EXPECT_TRUE(fs::exists(second("Beta") / "mods" / "a.jar"));
  EXPECT_TRUE(fs::exists(list_file("Beta")));
  const std::string log = this->log().text();
  EXPECT_NE(log.find("Alpha"), std::string::npos) << log;
  EXPECT_NE(log.find(root().string()), std::string::npos) << log;

  // Never installed: nothing to remove, no failure.
  EXPECT_EQ(call("delete_profile_files", args("Gamma", root().string())), Answer::null());
}

// Joined to a path as they stand, names such as .. or ../Beta would reach the shared folders or
// another profile. The call succeeds for each of them, yet Beta and both files higher up must
// still be there after every round.
TEST_F(ProfileFiles, NamesThatLookLikePathsStayInsideTheirOwnFolder) {
  install("Beta");
  write_file(root() / "profiles" / "keep.txt", "above the common folder");
  write_file(root() / "keep.txt", "in the game directory");
  for (std::string name : {".", "..", "", "  ", "../..", "../Beta", "/", "servers/.."}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(call("delete_profile_files", args(name, root().string())), Answer::null());
    EXPECT_TRUE(fs::exists(first("Beta") / "versions"));
    EXPECT_TRUE(fs::exists(second("Beta") / "mods" / "a.jar"));
    EXPECT_TRUE(fs::exists(root() / "profiles" / "keep.txt"));
    EXPECT_TRUE(fs::exists(root() / "keep.txt"));
  }
}

TEST_F(ProfileFiles, TheRootTextIsUsedAsReceived) {
  install("Alpha");
  // The leading space makes this a relative path to a different place. Nothing is found there,
  // which counts as success, and the real folder stays; trimming the text would delete it.
  EXPECT_EQ(call("delete_profile_files", args("Alpha", " " + root().string())), Answer::null());
  EXPECT_TRUE(fs::exists(first("Alpha")));
}

TEST_F(ProfileFiles, AFailureStopsTheSequenceAndNamesWhatFailed) {
  install("Alpha");
  // A folder in place of the list file cannot be removed as a file.
  fs::remove(list_file("Alpha"));
  // Writing a file below the list's path makes that path a folder with something in it, so
  // removing it fails with "directory not empty" for any user.
  write_file(list_file("Alpha") / "inside", "x");
  Answer answer = call("delete_profile_files", args("Alpha", root().string()));
  EXPECT_FALSE(answer.ok);
  // What failed, and the system's reason.
  EXPECT_EQ(answer.text, std::string(kDeleteProfileListMessage) + ": " +
                             os_reason_text(std::make_error_code(std::errc::directory_not_empty)));
  // Both version folders are already gone when the list fails, so they are removed before it and
  // are not put back.
  EXPECT_FALSE(fs::exists(first("Alpha")));
  EXPECT_FALSE(fs::exists(second("Alpha")));
}

TEST_F(ProfileFiles, AFirstFolderThatCannotBeRemovedLeavesTheRest) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the super-user";
  install("Alpha");
  fs::path locked = first("Alpha") / "versions";
  // Without write permission on this folder, the entries inside it cannot be deleted, so removing
  // the first version folder fails partway.
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  Answer answer = call("delete_profile_files", args("Alpha", root().string()));
  // Permissions come back before any check, so that the temporary folder can be cleaned up
  // whatever the outcome.
  fs::permissions(locked, fs::perms::owner_all);
  EXPECT_FALSE(answer.ok);
  EXPECT_NE(answer.text.find(first("Alpha").string()), std::string::npos) << answer.text;
  // The second folder and the list are untouched, so the sequence is first folder, second folder,
  // list, and it stops at the first failure.
  EXPECT_TRUE(fs::exists(second("Alpha") / "mods" / "a.jar"));
  EXPECT_TRUE(fs::exists(list_file("Alpha")));
}

TEST_F(ProfileFiles, AnUnfitProfileRemovesNothing) {
  install("Alpha");
  // A number where a profile object belongs is refused before anything is deleted, and the error
  // names both the argument and the command.
  Answer answer =
      call("delete_profile_files", {{"profile", 5}, {"gameDirectory", root().string()}});
  EXPECT_FALSE(answer.ok);
  EXPECT_NE(answer.text.find("profile"), std::string::npos) << answer.text;
  EXPECT_NE(answer.text.find("delete_profile_files"), std::string::npos) << answer.text;
  EXPECT_TRUE(fs::exists(first("Alpha")));
  // Leaving out the game directory is refused too; it does not fall back to some default root.
  EXPECT_FALSE(call("delete_profile_files", {{"profile", {{"name", "Alpha"}}}}).ok);
  EXPECT_TRUE(fs::exists(first("Alpha")));
}

}  // namespace
}  // namespace launcher::commands
