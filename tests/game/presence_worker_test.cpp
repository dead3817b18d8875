#include "game/presence_worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "game/fake_discord.h"
#include "game/game_watch.h"
#include "platform/env_guard.h"
#include "support/temp_dir.h"

namespace launcher::game {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;
using testing::FakeDiscord;

// Log lines of one worker, waited on by the test.
struct Lines {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> lines;

  bool wait_for(std::string_view prefix, std::chrono::milliseconds timeout = 5s) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, timeout, [&] {
      for (const auto& line : lines) {
        if (line.starts_with(prefix)) return true;
      }
      return false;
    });
  }
  std::vector<std::string> copy() {
    std::lock_guard lock(mutex);
    return lines;
  }
};

// presence_thread_main on its own thread, fed by the test's sender.
class Worker {
 public:
  explicit Worker(PresenceSettings settings) : lines_(std::make_shared<Lines>()) {
    auto [sender, receiver] = make_channel<PresenceMessage>();
    sender_.emplace(std::move(sender));
    std::promise<void> done;
    ended_ = done.get_future();
    thread_ = std::thread([receiver = std::move(receiver), settings = std::move(settings),
                           lines = lines_, done = std::move(done)]() mutable {
      presence_thread_main(std::move(receiver), std::move(settings),
                           [lines](std::string_view line) {
                             std::lock_guard lock(lines->mutex);
                             lines->lines.emplace_back(line);
                             lines->changed.notify_all();
                           });
      done.set_value();
    });
  }
  ~Worker() {
    sender_.reset();
    if (ended_.wait_for(5s) == std::future_status::ready) {
      thread_.join();
    } else {
      ADD_FAILURE() << "the worker did not end";
      thread_.detach();
    }
  }

  // None when sent; the message back when the worker has gone.
  std::optional<PresenceMessage> send(PresenceMessage message) {
    return sender_->send(std::move(message));
  }
  bool ended_within(std::chrono::milliseconds timeout) {
    return ended_.wait_for(timeout) == std::future_status::ready;
  }
  Lines& lines() { return *lines_; }

 private:
  std::shared_ptr<Lines> lines_;
  std::optional<ChannelSender<PresenceMessage>> sender_;
  std::future<void> ended_;
  std::thread thread_;
};

class PresenceWorkerTest : public ::testing::Test {
 protected:
  PresenceWorkerTest() { env_.set("XDG_RUNTIME_DIR", dir_.path().string()); }
  std::filesystem::path socket_path() const { return dir_ / "discord-ipc-0"; }

  static PresenceSettings settings() {
    PresenceSettings s;
    s.client_id = "123456789012345678";
    s.details = "В лаунчере";
    s.large_image = "logo";
    s.large_text = "Лаунчер";
    return s;
  }

  testing::TempDir dir_;
  testing::EnvGuard env_;
};

json activity_of(const FakeDiscord::Received& frame) {
  json command = frame.json();
  EXPECT_EQ(frame.opcode, 1u);
  EXPECT_EQ(command["cmd"], "SET_ACTIVITY");
  EXPECT_EQ(command["args"]["pid"], platform::current_process_id());
  return command["args"].value("activity", json());
}

TEST(PresenceActivity, MergesEachTextWithItsDefault) {
  PresenceSettings defaults;
  defaults.details = "d";
  defaults.state = "s";
  defaults.small_image = "img";
  PresenceSettings bare;

  PresenceUpdate state_only;
  state_only.state = "own state";
  PresenceUpdate image_text_only;
  image_text_only.large_image_text = "lt";
  PresenceUpdate started;
  started.start_timestamp = 1700000000;
  PresenceUpdate all{"D", "S", 5, "LI", "LT", "SI", "ST"};

  struct Case {
    const char* name;
    const PresenceSettings& settings;
    const PresenceUpdate& update;
    json expected;
  };
  const Case cases[] = {
      {"empty update shows the defaults",
       defaults,
       PresenceUpdate{},
       {{"details", "d"}, {"state", "s"}, {"assets", {{"small_image", "img"}}}}},
      {"own state, default details and images",
       defaults,
       state_only,
       {{"details", "d"}, {"state", "own state"}, {"assets", {{"small_image", "img"}}}}},
      {"no image anywhere: no assets member", bare, state_only, {{"state", "own state"}}},
      {"one image text brings the assets",
       bare,
       image_text_only,
       {{"assets", {{"large_text", "lt"}}}}},
      {"start time only from the update", bare, started, {{"timestamps", {{"start", 1700000000}}}}},
      {"update texts win over the defaults",
       defaults,
       all,
       {{"details", "D"},
        {"state", "S"},
        {"assets",
         {{"large_image", "LI"},
          {"large_text", "LT"},
          {"small_image", "SI"},
          {"small_text", "ST"}}},
        {"timestamps", {{"start", 5}}}}},
      {"nothing at all: an empty activity", bare, PresenceUpdate{}, json::object()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(presence_activity(c.settings, c.update), c.expected) << c.name;
  }
}

TEST(GamePresenceUpdate, NamesPlayerAndServerAndLeavesImagesToTheDefaults) {
  PresenceUpdate update = game_presence_update("Steve", "Survival", 1700000000);
  EXPECT_EQ(update.start_timestamp, 1700000000);
  EXPECT_NE(update.details->find("Steve"), std::string::npos);
  EXPECT_NE(update.state->find("Survival"), std::string::npos);
  EXPECT_EQ(update.large_image_text, "Minecraft");
  EXPECT_EQ(update.small_image_text, "Steve");
  EXPECT_FALSE(update.large_image_key);
  EXPECT_FALSE(update.small_image_key);
}

TEST_F(PresenceWorkerTest, HandshakeDefaultsUpdatesAndClearInChannelOrder) {
  FakeDiscord discord(socket_path());
  ASSERT_TRUE(discord.listening());
  Worker worker(settings());

  auto frames = discord.wait_for_frames(2);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].opcode, 0u);
  EXPECT_EQ(frames[0].json(), (json{{"v", 1}, {"client_id", "123456789012345678"}}));
  EXPECT_EQ(activity_of(frames[1]),
            (json{{"details", "В лаунчере"},
                  {"assets", {{"large_image", "logo"}, {"large_text", "Лаунчер"}}}}));
  EXPECT_TRUE(worker.lines().wait_for(kPresenceConnectedText));

  PresenceUpdate playing = game_presence_update("Steve", "Survival", 1700000000);
  PresenceUpdate menu;
  menu.state = "Выбирает сервер";
  EXPECT_FALSE(worker.send(playing));
  EXPECT_FALSE(worker.send(menu));
  EXPECT_FALSE(worker.send(PresenceClear{}));
  EXPECT_FALSE(worker.send(PresenceUpdate{}));

  frames = discord.wait_for_frames(6);
  ASSERT_EQ(frames.size(), 6u);
  json game = activity_of(frames[2]);
  EXPECT_EQ(game["timestamps"], (json{{"start", 1700000000}}));
  EXPECT_EQ(game["assets"],
            (json{{"large_image", "logo"}, {"large_text", "Minecraft"}, {"small_text", "Steve"}}));
  // No start time in the update: no elapsed time, although the last one had it.
  EXPECT_EQ(activity_of(frames[3]),
            (json{{"details", "В лаунчере"},
                  {"state", "Выбирает сервер"},
                  {"assets", {{"large_image", "logo"}, {"large_text", "Лаунчер"}}}}));
  // A clear carries no activity; the next empty update brings the defaults back.
  EXPECT_TRUE(activity_of(frames[4]).is_null());
  EXPECT_EQ(activity_of(frames[5]), activity_of(frames[1]));

  const std::regex uuid4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> nonces;
  for (std::size_t i = 1; i < frames.size(); ++i) {
    std::string nonce = frames[i].json()["nonce"];
    EXPECT_TRUE(std::regex_match(nonce, uuid4)) << nonce;
    nonces.insert(nonce);
    EXPECT_EQ(frames[i].connection, 1);
  }
  EXPECT_EQ(nonces.size(), frames.size() - 1);
}

TEST_F(PresenceWorkerTest, AnswersPingsAndKeepsGoingAfterARejectedUpdate) {
  FakeDiscord discord(socket_path());
  discord.ping_before_next_reply("are you there");
  Worker worker(settings());
  auto frames = discord.wait_for_frames(3);  // handshake, defaults, pong
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[2].opcode, 4u);
  EXPECT_EQ(frames[2].payload, "are you there");

  discord.error_on_next_command("child \"activity\" fails");
  PresenceUpdate update;
  update.details = "x";
  EXPECT_FALSE(worker.send(update));
  ASSERT_TRUE(worker.lines().wait_for(kPresenceUpdateFailedText));
  bool names_reason = false;
  for (const auto& line : worker.lines().copy()) {
    names_reason |= line.find("child \"activity\" fails") != std::string::npos;
  }
  EXPECT_TRUE(names_reason);

  EXPECT_FALSE(worker.send(PresenceClear{}));
  frames = discord.wait_for_frames(5);
  ASSERT_EQ(frames.size(), 5u);
  EXPECT_EQ(frames[4].connection, 1);  // the same connection
  EXPECT_TRUE(activity_of(frames[4]).is_null());
}

TEST_F(PresenceWorkerTest, ConnectsAgainAfterThePeerCloses) {
  auto discord = std::make_unique<FakeDiscord>(socket_path());
  discord->close_after_next_reply();
  Worker worker(settings());
  ASSERT_EQ(discord->wait_for_frames(2).size(), 2u);

  PresenceUpdate first;
  first.state = "first";
  EXPECT_FALSE(worker.send(first));
  auto frames = discord->wait_for_frames(4);
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[2].connection, 2);
  EXPECT_EQ(frames[2].opcode, 0u);  // a fresh handshake
  EXPECT_EQ(activity_of(frames[3])["state"], "first");
  EXPECT_TRUE(worker.lines().wait_for(kPresenceReconnectedText));

  // Discord gone altogether: the update is dropped, the worker stays.
  discord.reset();
  PresenceUpdate lost;
  lost.state = "lost";
  EXPECT_FALSE(worker.send(lost));
  ASSERT_TRUE(worker.lines().wait_for(kPresenceReconnectFailedText));
  EXPECT_FALSE(worker.ended_within(0ms));

  // Discord back: the next update finds it.
  FakeDiscord again(socket_path());
  PresenceUpdate back;
  back.state = "back";
  EXPECT_FALSE(worker.send(back));
  frames = again.wait_for_frames(2);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].opcode, 0u);
  EXPECT_EQ(activity_of(frames[1])["state"], "back");
}

TEST_F(PresenceWorkerTest, WithoutDiscordAtStartTheWorkerEndsAndSendsComeBack) {
  struct Case {
    const char* name;
    bool listen;
  };
  for (const Case c : {Case{"no socket", false}, Case{"handshake refused", true}}) {
    std::optional<FakeDiscord> discord;
    if (c.listen) {
      discord.emplace(socket_path());
      discord->reject_handshakes("Invalid Client ID");
    }
    Worker worker(settings());
    ASSERT_TRUE(worker.ended_within(5s)) << c.name;
    auto lines = worker.lines().copy();
    ASSERT_EQ(lines.size(), 1u) << c.name;
    EXPECT_TRUE(lines[0].starts_with(kPresenceConnectFailedText)) << c.name;
    if (c.listen) {
      EXPECT_NE(lines[0].find("Invalid Client ID"), std::string::npos);
    }
    PresenceUpdate update;
    update.state = "late";
    auto back = worker.send(update);
    ASSERT_TRUE(back) << c.name;
    EXPECT_EQ(std::get<PresenceUpdate>(*back), update);
  }
}

TEST_F(PresenceWorkerTest, AbsentClientIdEndsAtOnceWithoutConnecting) {
  FakeDiscord discord(socket_path());
  PresenceSettings none = settings();
  none.client_id.reset();
  Worker worker(none);
  EXPECT_TRUE(worker.ended_within(5s));
  EXPECT_TRUE(worker.lines().copy().empty());
  EXPECT_TRUE(discord.wait_for_frames(1, 50ms).empty());
}

}  // namespace
}  // namespace launcher::game
