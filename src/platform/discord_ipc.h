// The local socket of the Discord client: connecting, and framed reads and writes with
// time limits. A frame is a little-endian 32-bit opcode, a little-endian 32-bit payload
// length and the payload. The peer is whatever listens on the socket path, so nothing it
// sends is trusted: frames are bounded, and no call waits longer than its time limit.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace launcher::platform {

enum class IpcOpcode : std::uint32_t { Handshake = 0, Frame = 1, Close = 2, Ping = 3, Pong = 4 };

struct IpcFrame {
  std::uint32_t opcode = 0;
  std::string payload;
};

// Larger frames from the peer end the connection.
inline constexpr std::size_t kMaxIpcPayloadBytes = 64 * 1024;
// The client listens on the first free of discord-ipc-0 .. discord-ipc-9.
inline constexpr int kDiscordIpcSlots = 10;
inline constexpr std::string_view kDiscordIpcSocketPrefix = "discord-ipc-";

// The folder of the sockets: the first of XDG_RUNTIME_DIR, TMPDIR, TMP and TEMP that is
// set and not empty, else /tmp.
std::filesystem::path discord_ipc_folder();

// Where the client's sockets may be, in the order tried: the folder itself, then the
// folders that sandboxed clients (Flatpak, Snap) put theirs in below it.
std::vector<std::filesystem::path> discord_ipc_folders();

// This process's id, as the client wants it with an activity.
std::uint32_t current_process_id();

// One connection. Move-only; any failure of a read or write closes it, since the frame
// stream cannot be trusted afterwards.
class DiscordIpcSocket {
 public:
  DiscordIpcSocket() = default;
  DiscordIpcSocket(DiscordIpcSocket&& other) noexcept;
  DiscordIpcSocket& operator=(DiscordIpcSocket&& other) noexcept;
  DiscordIpcSocket(const DiscordIpcSocket&) = delete;
  DiscordIpcSocket& operator=(const DiscordIpcSocket&) = delete;
  ~DiscordIpcSocket();

  // Tries the slots of each of discord_ipc_folders() in order; the first that accepts wins.
  // The error is the last slot's.
  static Result<DiscordIpcSocket> connect_local(std::chrono::milliseconds timeout);
  // Connects to one socket path. A listener run by another user is refused.
  static Result<DiscordIpcSocket> connect_path(const std::filesystem::path& path,
                                               std::chrono::milliseconds timeout);

  Status write_frame(std::uint32_t opcode, std::string_view payload,
                     std::chrono::milliseconds timeout);
  // The next whole frame; none when no whole frame has arrived within `timeout` (zero
  // takes only what is already there). A part of a frame is kept for the next call. The
  // peer closing, a read error or a frame over kMaxIpcPayloadBytes is an error.
  Result<std::optional<IpcFrame>> read_frame(std::chrono::milliseconds timeout);

  bool is_open() const { return fd_ >= 0; }
  void close();

 private:
  explicit DiscordIpcSocket(int fd) : fd_(fd) {}
  Result<std::optional<IpcFrame>> take_buffered_frame();

  int fd_ = -1;
  std::string buffer_;
};

}  // namespace launcher::platform
