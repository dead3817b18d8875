// A stand-in for the local Discord client: listens on a socket path, answers the
// handshake with READY and each command with a reply carrying its nonce, and records
// every frame it receives. Knobs change how the next command is answered.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace launcher::testing {

class FakeDiscord {
 public:
  struct Received {
    int connection = 0;  // 1 for the first accepted connection
    std::uint32_t opcode = 0;
    std::string payload;
    nlohmann::json json() const { return nlohmann::json::parse(payload, nullptr, false); }
  };

  explicit FakeDiscord(std::filesystem::path socket_path);
  ~FakeDiscord();
  FakeDiscord(const FakeDiscord&) = delete;
  FakeDiscord& operator=(const FakeDiscord&) = delete;

  bool listening() const { return listener_ >= 0; }
  // Waits (at most `timeout`) until `count` frames have arrived; answers all received.
  std::vector<Received> wait_for_frames(
      std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5));

  // Before the reply to the next command: a ping with this payload.
  void ping_before_next_reply(std::string payload);
  // After the reply to the next command: close the connection.
  void close_after_next_reply();
  // The next command is answered with an ERROR event carrying this message.
  void error_on_next_command(std::string message);
  // Handshakes are answered with a close frame carrying this message.
  void reject_handshakes(std::string message);

 private:
  void serve();
  void handle(int fd, std::uint32_t opcode, std::string payload);

  std::filesystem::path path_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  std::thread thread_;

  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Received> received_;
  int connections_ = 0;
  std::optional<std::string> ping_;
  bool close_after_reply_ = false;
  std::optional<std::string> error_;
  std::optional<std::string> reject_;
};

}  // namespace launcher::testing
