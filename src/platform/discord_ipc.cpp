#include "platform/discord_ipc.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace launcher::platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kHeaderBytes = 8;

void put_u32_le(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<char>((value >> shift) & 0xff));
}

std::uint32_t get_u32_le(const char* bytes) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return value;
}

// Milliseconds left until `deadline`, for poll; never negative.
int poll_ms(Clock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  return left > 60'000 ? 60'000 : static_cast<int>(left);
}

// Waits until `fd` is ready for `events` or the deadline passes. False on timeout.
Result<bool> wait_ready(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd pfd{fd, events, 0};
    int n = ::poll(&pfd, 1, poll_ms(deadline));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error::from_errno(errno);
    }
    if (n > 0) return true;
    if (Clock::now() >= deadline) return false;
  }
}

Status check_peer_is_us(int fd) {
  ucred cred{};
  socklen_t size = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) {
    return Error::from_errno(errno);
  }
  if (cred.uid != ::geteuid()) {
    return Error("Сокет Discord открыт другим пользователем (uid " + std::to_string(cred.uid) +
                 ")");
  }
  return ok_status();
}

}  // namespace

std::filesystem::path discord_ipc_folder() {
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return std::filesystem::path(value);
  }
  return std::filesystem::path("/tmp");
}

std::vector<std::filesystem::path> discord_ipc_folders() {
  const std::filesystem::path base = discord_ipc_folder();
  return {base, base / "app" / "com.discordapp.Discord",
          base / "app" / "com.discordapp.DiscordCanary", base / "snap.discord",
          base / "snap.discord-canary"};
}

std::uint32_t current_process_id() {
  return static_cast<std::uint32_t>(::getpid());
}

DiscordIpcSocket::DiscordIpcSocket(DiscordIpcSocket&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), buffer_(std::move(other.buffer_)) {}

DiscordIpcSocket& DiscordIpcSocket::operator=(DiscordIpcSocket&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    buffer_ = std::move(other.buffer_);
  }
  return *this;
}

DiscordIpcSocket::~DiscordIpcSocket() {
  close();
}

void DiscordIpcSocket::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  buffer_.clear();
}

Result<DiscordIpcSocket> DiscordIpcSocket::connect_local(std::chrono::milliseconds timeout) {
  Error last("Discord не найден");
  for (const std::filesystem::path& folder : discord_ipc_folders()) {
    for (int slot = 0; slot < kDiscordIpcSlots; ++slot) {
      auto socket = connect_path(
          folder / (std::string(kDiscordIpcSocketPrefix) + std::to_string(slot)), timeout);
      if (socket.ok()) return socket;
      last = std::move(socket).error();
    }
  }
  return last;
}

Result<DiscordIpcSocket> DiscordIpcSocket::connect_path(const std::filesystem::path& path,
                                                        std::chrono::milliseconds timeout) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.size() >= sizeof address.sun_path) {
    return Error("Слишком длинный путь сокета Discord: " + text);
  }
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);

  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return Error::from_errno(errno);
  DiscordIpcSocket socket(fd);

  const auto deadline = Clock::now() + timeout;
  int rc;
  do {
    rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    if (errno != EINPROGRESS) {
      return Error::wrap("Нет связи с сокетом Discord " + text, Error::from_errno(errno));
    }
    auto ready = wait_ready(fd, POLLOUT, deadline);
    if (!ready.ok()) return std::move(ready).error();
    if (!*ready) return Error("Сокет Discord не ответил вовремя: " + text);
    int err = 0;
    socklen_t size = sizeof err;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &size) != 0) err = errno;
    if (err != 0) return Error::wrap("Нет связи с сокетом Discord " + text, Error::from_errno(err));
  }
  if (Status peer = check_peer_is_us(fd); !peer.ok()) return std::move(peer).error();
  return socket;
}

Status DiscordIpcSocket::write_frame(std::uint32_t opcode, std::string_view payload,
                                     std::chrono::milliseconds timeout) {
  if (fd_ < 0) return Error("Соединение с Discord закрыто");
  if (payload.size() > kMaxIpcPayloadBytes) return Error("Сообщение для Discord слишком велико");
  std::string frame;
  frame.reserve(kHeaderBytes + payload.size());
  put_u32_le(frame, opcode);
  put_u32_le(frame, static_cast<std::uint32_t>(payload.size()));
  frame.append(payload);

  const auto deadline = Clock::now() + timeout;
  std::string_view rest = frame;
  while (!rest.empty()) {
    // MSG_NOSIGNAL: a peer that went away is an error here, not a SIGPIPE.
    ssize_t n = ::send(fd_, rest.data(), rest.size(), MSG_NOSIGNAL);
    if (n >= 0) {
      rest.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      Error error = Error::from_errno(errno);
      close();
      return error;
    }
    auto ready = wait_ready(fd_, POLLOUT, deadline);
    if (!ready.ok() || !*ready) {
      // Part of a frame may be out: the stream is no longer in step.
      close();
      if (!ready.ok()) return std::move(ready).error();
      return Error("Discord не принял сообщение вовремя");
    }
  }
  return ok_status();
}

Result<std::optional<IpcFrame>> DiscordIpcSocket::take_buffered_frame() {
  if (buffer_.size() < kHeaderBytes) return std::optional<IpcFrame>();
  const std::uint32_t length = get_u32_le(buffer_.data() + 4);
  if (length > kMaxIpcPayloadBytes) {
    close();
    return Error("Discord прислал слишком большой кадр (" + std::to_string(length) + " байт)");
  }
  if (buffer_.size() < kHeaderBytes + length) return std::optional<IpcFrame>();
  IpcFrame frame{get_u32_le(buffer_.data()), buffer_.substr(kHeaderBytes, length)};
  buffer_.erase(0, kHeaderBytes + length);
  return std::optional<IpcFrame>(std::move(frame));
}

Result<std::optional<IpcFrame>> DiscordIpcSocket::read_frame(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    auto buffered = take_buffered_frame();
    if (!buffered.ok() || *buffered) return buffered;
    if (fd_ < 0) return Error("Соединение с Discord закрыто");

    char chunk[4096];
    ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n > 0) {
      buffer_.append(chunk, static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) {
      close();
      return Error("Discord закрыл соединение");
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      Error error = Error::from_errno(errno);
      close();
      return error;
    }
    auto ready = wait_ready(fd_, POLLIN, deadline);
    if (!ready.ok()) {
      close();
      return std::move(ready).error();
    }
    if (!*ready) return std::optional<IpcFrame>();
  }
}

}  // namespace launcher::platform
