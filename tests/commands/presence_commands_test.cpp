/*
 * Checks that well-formed presence commands answer null in every state, but put a message on the
 * channel only while no game runs and a sender exists. The first two tests start a headless
 * launcher, replace the sender in its state with one from a channel they make themselves, and then
 * call the commands as the page would. The last test starts the worker directly and expects no
 * sender for a blank or absent client id.
 */
#include <gtest/gtest.h>

#include "commands/launcher_fixture.h"
#include "game/presence_channel.h"

namespace launcher::commands {
namespace {

using desktop::Answer;
using testing::HeadlessLauncher;

TEST(PresenceCommands, SendOnlyWhileNoGameRunsAndASenderExists) {
  HeadlessLauncher launcher;
  auto state = launcher.state();
  ASSERT_TRUE(state->presence_sender.has_value());  // the built-in client id starts the worker
  // The state's sender is swapped for one whose receiver stays here, so the messages can be read
  // back below instead of going to the worker.
  auto [sender, receiver] = game::make_channel<game::PresenceMessage>();
  state->presence_sender = sender;

  nlohmann::json update = {{"details", "In the menu"}, {"startTimestamp", 5}};
  EXPECT_EQ(launcher.call("update_presence", {{"payload", update}}), Answer::null());
  EXPECT_EQ(launcher.call("clear_presence"), Answer::null());

  state->game_running->store(true);
  EXPECT_EQ(launcher.call("update_presence", {{"payload", update}}), Answer::null());
  EXPECT_EQ(launcher.call("clear_presence"), Answer::null());
  // The argument is read before anything else, also while the game runs.
  Answer unfit = launcher.call("update_presence", {{"payload", {{"details", 3}}}});
  // A number where text belongs is refused even in a state that would drop the message, and the
  // error names both the command and the argument.
  EXPECT_FALSE(unfit.ok);
  EXPECT_NE(unfit.text.find("\"update_presence\""), std::string::npos) << unfit.text;
  EXPECT_NE(unfit.text.find("\"payload\""), std::string::npos) << unfit.text;
  EXPECT_FALSE(launcher.call("update_presence").ok);
  state->game_running->store(false);

  // Only the state's sender goes away here; the local one still keeps the channel open until the
  // block below drops it.
  state->presence_sender.reset();
  EXPECT_EQ(launcher.call("update_presence", {{"payload", update}}), Answer::null());
  EXPECT_EQ(launcher.call("clear_presence"), Answer::null());

  // Exactly the two messages sent while no game ran and a sender existed, in order.
  sender = game::PresenceSender(std::move(sender));
  { auto drop = std::move(sender); }
  // Messages queued before the last sender went are still delivered; only after them does recv()
  // come back empty.
  auto first = receiver.recv();
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(std::holds_alternative<PresenceUpdate>(*first));
  EXPECT_EQ(std::get<PresenceUpdate>(*first).details, "In the menu");
  EXPECT_EQ(std::get<PresenceUpdate>(*first).start_timestamp, 5);
  auto second = receiver.recv();
  ASSERT_TRUE(second.has_value());
  EXPECT_TRUE(std::holds_alternative<game::PresenceClear>(*second));
  EXPECT_FALSE(receiver.recv().has_value());  // no sender left
}

TEST(PresenceCommands, AnEndedWorkerIsNoError) {
  HeadlessLauncher launcher;
  auto state = launcher.state();
  {
    auto [sender, receiver] = game::make_channel<game::PresenceMessage>();
    state->presence_sender = sender;
  }  // the receiver is gone: sends hand the message back
  // Proves the set-up before the commands are tried: a returned value means the message was not
  // taken.
  EXPECT_TRUE(state->presence_sender->send(game::PresenceClear{}).has_value());
  EXPECT_EQ(launcher.call("update_presence", {{"payload", nlohmann::json::object()}}),
            Answer::null());
  EXPECT_EQ(launcher.call("clear_presence"), Answer::null());
}

TEST(PresenceThread, ABlankClientIdDisablesPresenceWithTheNotice) {
  std::vector<std::string> lines;
  game::PresenceSettings settings;
  settings.client_id = " \t ";
  auto sender =
      game::start_presence_thread(settings, [&](std::string_view l) { lines.emplace_back(l); });
  EXPECT_FALSE(sender.has_value());
  EXPECT_EQ(lines, std::vector<std::string>{std::string(game::kPresenceDisabledText)});
  settings.client_id = std::nullopt;
  // An absent id ends the same way, here with a null log callback, so the disabled path has to
  // cope with having nowhere to report.
  EXPECT_FALSE(game::start_presence_thread(settings, nullptr).has_value());
}

}  // namespace
}  // namespace launcher::commands
