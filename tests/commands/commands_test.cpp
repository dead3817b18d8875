/*
 * Checks the command table and the code that runs commands, mostly by calling into a headless
 * launcher as a window would. Direct commands must answer on the loop thread and tasks on some
 * other thread, and a failure on either path must still come back as an error answer. To compare
 * threads, a test first posts a closure to the loop to learn its id, then lets the answer
 * callbacks report where they ran. Promises carry results back to the test thread, because answers
 * may arrive after the call that asked for them has returned.
 */
#include "commands/commands.h"

#include <gtest/gtest.h>

#include <future>
#include <set>
#include <stdexcept>
#include <thread>

#include "commands/launcher_fixture.h"
#include "support/address_space.h"

namespace launcher::commands {
namespace {

using desktop::Answer;
using testing::HeadlessLauncher;

// Both sets are compared whole, so adding a command, dropping one or changing its kind fails here
// until the lists follow. Table order does not matter, and 14 tasks plus 12 direct commands give
// the 26.
TEST(Commands, TheTableHoldsTwentySixCommandsOfTheirKinds) {
  std::set<std::string_view> tasks, direct;
  for (const auto& c : app_commands())
    (c.kind == CommandKind::Task ? tasks : direct).insert(c.name);
  EXPECT_EQ(tasks,
            (std::set<std::string_view>{
                "login", "register", "logout", "restore_session", "load_settings", "save_settings",
                "fetch_news", "fetch_servers", "fetch_assemblies", "save_assembly_selection",
                "install_profile", "launch_profile", "pick_directory", "get_system_memory"}));
  EXPECT_EQ(direct,
            (std::set<std::string_view>{"stop_game", "delete_profile_files", "get_app_version",
                                        "get_last_progress", "clear_last_progress", "open_external",
                                        "open_log_console", "minimize_window", "start_window_drag",
                                        "close_window", "update_presence", "clear_presence"}));
}

// A task command that no worker can take (no thread can be started) is still answered, once,
// and says so.
TEST(CommandsDeathTest, ATaskThatNoWorkerCanTakeIsAnsweredWithAnError) {
  // The threadsafe style runs the test program afresh for the child instead of carrying on from a
  // bare fork, which matters once other threads may exist. The child also keeps the lowered limit
  // away from the other tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The launcher is built before the room is taken, since its own threads must already be running.
  // The limit is restored before the text is examined, and _Exit skips all destructors, so the
  // exit code alone carries the verdict: 0 for the expected error, 1 otherwise.
  EXPECT_EXIT(
      {
        HeadlessLauncher launcher;
        const rlim_t room = launcher::testing::leave_no_room_for_threads();
        Answer answer = launcher.call("load_settings");
        launcher::testing::restore_address_space(room);
        const bool said = !answer.ok && answer.text.starts_with(
                                            "Не удалось запустить команду \"load_settings\": ");
        std::_Exit(said ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Where each answer is given: direct commands on the loop thread, inside the handler
// call; task commands later, on a runtime worker.
TEST(Commands, DirectCommandsAnswerInsideTheCallTasksOnAWorker) {
  HeadlessLauncher launcher;
  std::promise<std::thread::id> loop_id;
  launcher.backend().post([&] { loop_id.set_value(std::this_thread::get_id()); });
  std::thread::id loop_thread = loop_id.get_future().get();

  // Empty arguments will do even for commands that need some: the answer itself is ignored and
  // only the thread that delivers it counts.
  for (const auto& command : app_commands()) {
    // These would end the application or open a console window.
    if (command.name == "close_window" || command.name == "open_log_console") continue;
    std::promise<std::thread::id> answered_on;
    launcher.backend().invoke("main", std::string(command.name), nlohmann::json::object(),
                              [&](Answer) { answered_on.set_value(std::this_thread::get_id()); });
    auto id = answered_on.get_future();
    // The time limit turns an answer that never comes into a failure naming the command, instead
    // of a hang.
    ASSERT_EQ(id.wait_for(std::chrono::seconds(20)), std::future_status::ready) << command.name;
    if (command.kind == CommandKind::Direct) {
      EXPECT_EQ(id.get(), loop_thread) << command.name;
    } else {
      EXPECT_NE(id.get(), loop_thread) << command.name;
    }
  }
}

TEST(Commands, NamesMatchWholeAndExactly) {
  HeadlessLauncher launcher;
  EXPECT_EQ(launcher.call("get_app_version"), Answer::value("\"0.2.0\""));
  // Each variant differs slightly from a real name, by case, a space, a missing letter, a line
  // break or a prefix, so trimming or prefix matching in the lookup would show up here.
  for (std::string name : {"Get_app_version", "get_app_version ", " get_app_version",
                           "get_app_versio", "get_app_version\n", "plugin:get_app_version", ""}) {
    Answer a = launcher.call(name);
    EXPECT_FALSE(a.ok) << name;
    EXPECT_NE(a.text.find("not"), std::string::npos) << name << ": " << a.text;
  }
  // The front end's plugin calls meet the empty capability set.
  Answer plugin = launcher.call("plugin:dialog|open");
  EXPECT_FALSE(plugin.ok);
  EXPECT_NE(plugin.text.find("plugin:dialog|open"), std::string::npos) << plugin.text;
}

TEST(Commands, ATaskThatThrowsStillAnswersWithAnError) {
  HeadlessLauncher launcher;
  for (CommandKind kind : {CommandKind::Task, CommandKind::Direct}) {
    // This spec is not in the table; it goes straight to run_command, so both kinds are tried with
    // the same throwing body.
    CommandSpec boom{"boom", kind, [](const desktop::CommandRequest&) -> Result<std::string> {
                       throw std::runtime_error("the body broke");
                     }};
    std::promise<Answer> answer;
    // The request is made and run on the loop thread. For a task the answer may come after this
    // closure has returned, which is why the promise lives outside it.
    launcher.backend().post([&] {
      desktop::CommandRequest request("boom", nlohmann::json::object(), "main", launcher.handle(),
                                      desktop::Responder([&](Answer a) { answer.set_value(a); }));
      run_command(boom, request);
    });
    Answer got = answer.get_future().get();
    EXPECT_FALSE(got.ok);
    EXPECT_NE(got.text.find("the body broke"), std::string::npos) << got.text;
    EXPECT_NE(got.text.find("boom"), std::string::npos) << got.text;
  }
}

}  // namespace
}  // namespace launcher::commands
