#include "platform/discord_ipc.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/env_guard.h"
#include "support/temp_dir.h"
#include "support/unix_socket.h"

namespace launcher::platform {
namespace {

using namespace std::chrono_literals;
using testing::EnvGuard;
using testing::ipc_frame;
using testing::TempDir;

TEST(DiscordIpcFolder, TakesTheFirstSetVariableElseTmp) {
  struct Case {
    std::optional<std::string> xdg, tmpdir, tmp, temp;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"/run/user/1000", "/a", "/b", "/c", "/run/user/1000"},
      {"", "/a", "/b", "/c", "/a"},
      {std::nullopt, std::nullopt, "/b", "/c", "/b"},
      {std::nullopt, "", "", "/c", "/c"},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "/tmp"},
  };
  for (const Case& c : cases) {
    EnvGuard env;
    env.set("XDG_RUNTIME_DIR", c.xdg);
    env.set("TMPDIR", c.tmpdir);
    env.set("TMP", c.tmp);
    env.set("TEMP", c.temp);
    EXPECT_EQ(discord_ipc_folder(), c.expected);
  }
}

// A client connected to a listener of the test, and the accepted server end.
struct Pair {
  TempDir dir;
  int listener = -1;
  int server = -1;
  DiscordIpcSocket client;

  Pair() {
    listener = testing::listen_unix(dir / "discord-ipc-0");
    auto connected = DiscordIpcSocket::connect_path(dir / "discord-ipc-0", 1s);
    if (connected.ok()) client = std::move(*connected);
    server = testing::accept_unix(listener, 2000);
  }
  ~Pair() {
    testing::close_fd(server);
    testing::close_fd(listener);
  }
};

TEST(DiscordIpcSocket, ConnectsToTheFirstListeningSlot) {
  TempDir dir;
  EnvGuard env;
  env.set("XDG_RUNTIME_DIR", dir.path().string());
  EXPECT_FALSE(DiscordIpcSocket::connect_local(1s).ok());  // nobody listens

  int listener = testing::listen_unix(dir / "discord-ipc-3");
  ASSERT_GE(listener, 0);
  auto client = DiscordIpcSocket::connect_local(1s);
  ASSERT_TRUE(client.ok()) << client.error().full_text();
  int server = testing::accept_unix(listener, 2000);
  EXPECT_GE(server, 0);
  testing::close_fd(server);
  testing::close_fd(listener);
}

// Sandboxed clients keep their socket in a folder of their own under the runtime folder.
TEST(DiscordIpcSocket, FindsTheSocketsOfFlatpakAndSnapClients) {
  for (std::string sandbox : {"app/com.discordapp.Discord", "snap.discord"}) {
    TempDir dir;
    EnvGuard env;
    env.set("XDG_RUNTIME_DIR", dir.path().string());
    std::filesystem::create_directories(dir / sandbox);
    int listener = testing::listen_unix(dir / sandbox / "discord-ipc-0");
    ASSERT_GE(listener, 0);
    auto client = DiscordIpcSocket::connect_local(1s);
    EXPECT_TRUE(client.ok()) << sandbox << ": " << client.error().full_text();
    int server = testing::accept_unix(listener, 2000);
    EXPECT_GE(server, 0) << sandbox;
    testing::close_fd(server);
    testing::close_fd(listener);
  }
}

TEST(DiscordIpcSocket, WritesLittleEndianFrames) {
  Pair pair;
  ASSERT_TRUE(pair.client.is_open());
  ASSERT_TRUE(pair.client.write_frame(1, R"({"cmd":"X"})", 1s).ok());
  std::string wire = testing::read_exactly(pair.server, 8 + 11, 2000);
  EXPECT_EQ(wire, std::string("\x01\x00\x00\x00\x0b\x00\x00\x00", 8) + R"({"cmd":"X"})");
}

TEST(DiscordIpcSocket, ReadsFramesWhateverWayTheBytesArrive) {
  Pair pair;
  ASSERT_TRUE(pair.client.is_open());
  auto nothing = pair.client.read_frame(0ms);
  ASSERT_TRUE(nothing.ok());
  EXPECT_FALSE(*nothing);

  // Two frames in one write, then one frame cut inside its header and payload.
  const std::string large(kMaxIpcPayloadBytes, 'x');
  ASSERT_TRUE(testing::write_all(pair.server, ipc_frame(3, "ping") + ipc_frame(1, "{}")));
  const std::string split = ipc_frame(1, large);
  ASSERT_TRUE(testing::write_all(pair.server, split.substr(0, 5)));

  std::vector<IpcFrame> frames;
  for (int i = 0; i < 2; ++i) {
    auto frame = pair.client.read_frame(1s);
    ASSERT_TRUE(frame.ok() && *frame);
    frames.push_back(std::move(**frame));
  }
  EXPECT_EQ(frames[0].opcode, 3u);
  EXPECT_EQ(frames[0].payload, "ping");
  EXPECT_EQ(frames[1].opcode, 1u);
  EXPECT_EQ(frames[1].payload, "{}");

  auto partial = pair.client.read_frame(20ms);  // half a header: nothing yet, kept
  ASSERT_TRUE(partial.ok());
  EXPECT_FALSE(*partial);
  ASSERT_TRUE(testing::write_all(pair.server, split.substr(5, 1000)));
  partial = pair.client.read_frame(20ms);
  ASSERT_TRUE(partial.ok());
  EXPECT_FALSE(*partial);
  ASSERT_TRUE(testing::write_all(pair.server, split.substr(1005)));
  auto whole = pair.client.read_frame(1s);
  ASSERT_TRUE(whole.ok() && *whole);
  EXPECT_EQ((*whole)->payload, large);  // the largest accepted frame
  EXPECT_TRUE(pair.client.is_open());
}

TEST(DiscordIpcSocket, OversizedFrameOrClosedPeerEndsTheConnection) {
  {
    Pair pair;
    std::string header = ipc_frame(1, "").substr(0, 4);
    header += std::string("\x01\x00\x01\x00", 4);  // 64 KiB + 1
    ASSERT_TRUE(testing::write_all(pair.server, header));
    auto frame = pair.client.read_frame(1s);
    EXPECT_FALSE(frame.ok());
    EXPECT_FALSE(pair.client.is_open());
  }
  {
    Pair pair;
    ASSERT_TRUE(testing::write_all(pair.server, ipc_frame(1, "{}").substr(0, 9)));
    testing::close_fd(pair.server);
    pair.server = -1;
    auto frame = pair.client.read_frame(1s);
    EXPECT_FALSE(frame.ok());
    EXPECT_FALSE(pair.client.is_open());
  }
  {
    // Writing to a peer that has gone is an error, not a SIGPIPE that ends the process.
    Pair pair;
    testing::close_fd(pair.server);
    pair.server = -1;
    Status status;
    for (int i = 0; i < 3 && status.ok(); ++i) status = pair.client.write_frame(1, "{}", 1s);
    EXPECT_FALSE(status.ok());
    EXPECT_FALSE(pair.client.is_open());
  }
}

TEST(DiscordIpcSocket, WriteToAPeerThatNeverReadsGivesUpInTime) {
  Pair pair;
  const std::string payload(kMaxIpcPayloadBytes, 'x');
  Status status;
  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < 1000 && status.ok(); ++i) status = pair.client.write_frame(1, payload, 50ms);
  EXPECT_FALSE(status.ok());
  EXPECT_FALSE(pair.client.is_open());
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

TEST(DiscordIpcSocket, RefusesAListenerOfAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  const auto path = dir / "discord-ipc-0";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(1);
    int listener = testing::listen_unix(path);
    char byte = listener >= 0 ? '1' : '0';
    (void)!::write(ready[1], &byte, 1);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  auto client = DiscordIpcSocket::connect_path(path, 1s);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ASSERT_EQ(byte, '1');
  ASSERT_FALSE(client.ok());
  EXPECT_NE(client.error().full_text().find("другим пользователем"), std::string::npos);
}

}  // namespace
}  // namespace launcher::platform
