#include "game/fake_discord.h"

#include <poll.h>
#include <unistd.h>

#include "support/unix_socket.h"

namespace launcher::testing {

using json = nlohmann::json;

FakeDiscord::FakeDiscord(std::filesystem::path socket_path) : path_(std::move(socket_path)) {
  listener_ = listen_unix(path_);
  if (listener_ < 0 || ::pipe(wake_) != 0) return;
  thread_ = std::thread([this] { serve(); });
}

FakeDiscord::~FakeDiscord() {
  if (thread_.joinable()) {
    char byte = 0;
    (void)!::write(wake_[1], &byte, 1);
    thread_.join();
  }
  close_fd(wake_[0]);
  close_fd(wake_[1]);
  close_fd(listener_);
  std::error_code ec;
  std::filesystem::remove(path_, ec);
}

std::vector<FakeDiscord::Received> FakeDiscord::wait_for_frames(std::size_t count,
                                                                std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  arrived_.wait_for(lock, timeout, [&] { return received_.size() >= count; });
  return received_;
}

void FakeDiscord::ping_before_next_reply(std::string payload) {
  std::lock_guard lock(mutex_);
  ping_ = std::move(payload);
}

void FakeDiscord::close_after_next_reply() {
  std::lock_guard lock(mutex_);
  close_after_reply_ = true;
}

void FakeDiscord::error_on_next_command(std::string message) {
  std::lock_guard lock(mutex_);
  error_ = std::move(message);
}

void FakeDiscord::reject_handshakes(std::string message) {
  std::lock_guard lock(mutex_);
  reject_ = std::move(message);
}

void FakeDiscord::serve() {
  int client = -1;
  int connection = 0;
  std::string buffer;
  for (;;) {
    pollfd fds[3] = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}, {client, POLLIN, 0}};
    if (::poll(fds, client >= 0 ? 3 : 2, 5000) < 0) continue;
    if (fds[0].revents != 0) break;
    if (fds[1].revents & POLLIN) {
      close_fd(client);  // one client at a time, as the worker has
      client = accept_unix(listener_, 0);
      buffer.clear();
      std::lock_guard lock(mutex_);
      connection = ++connections_;
    }
    if (client >= 0 && fds[2].revents != 0) {
      char chunk[4096];
      ssize_t n = ::read(client, chunk, sizeof chunk);
      if (n <= 0) {
        close_fd(client);
        client = -1;
        continue;
      }
      buffer.append(chunk, static_cast<std::size_t>(n));
      while (buffer.size() >= 8 && buffer.size() >= 8 + read_u32_le(buffer.substr(4, 4))) {
        std::uint32_t opcode = read_u32_le(buffer);
        std::uint32_t length = read_u32_le(buffer.substr(4, 4));
        std::string payload = buffer.substr(8, length);
        buffer.erase(0, 8 + length);
        {
          std::lock_guard lock(mutex_);
          received_.push_back({connection, opcode, payload});
        }
        arrived_.notify_all();
        handle(client, opcode, std::move(payload));
        std::lock_guard lock(mutex_);
        if (close_after_reply_ && opcode == 1) {
          close_after_reply_ = false;
          close_fd(client);
          client = -1;
          break;
        }
      }
    }
  }
  close_fd(client);
}

void FakeDiscord::handle(int fd, std::uint32_t opcode, std::string payload) {
  std::unique_lock lock(mutex_);
  if (opcode == 0) {
    if (reject_) {
      write_all(fd, ipc_frame(2, json{{"code", 4000}, {"message", *reject_}}.dump()));
      return;
    }
    write_all(fd, ipc_frame(1, R"({"cmd":"DISPATCH","data":{"v":1},"evt":"READY","nonce":null})"));
    return;
  }
  if (opcode != 1) return;
  json command = json::parse(payload, nullptr, false);
  json nonce = command.is_object() ? command.value("nonce", json()) : json();
  if (ping_) {
    write_all(fd, ipc_frame(3, *ping_));
    ping_.reset();
  }
  json reply{{"cmd", "SET_ACTIVITY"}, {"data", json::object()}, {"evt", nullptr}, {"nonce", nonce}};
  if (error_) {
    reply["evt"] = "ERROR";
    reply["data"] = json{{"code", 4000}, {"message", *error_}};
    error_.reset();
  }
  write_all(fd, ipc_frame(1, reply.dump()));
}

}  // namespace launcher::testing
