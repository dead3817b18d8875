// Raw Unix stream sockets for tests that play the peer of a local socket client.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace launcher::testing {

// A listening socket bound at `path` (an old file there is removed first); -1 on failure.
int listen_unix(const std::filesystem::path& path);
// Accepts one connection, waiting at most `timeout_ms`; -1 on failure or timeout.
int accept_unix(int listener, int timeout_ms);
// Writes all of `bytes`; false on failure.
bool write_all(int fd, std::string_view bytes);
// Reads exactly `size` bytes within `timeout_ms`; shorter when the peer closes or time runs out.
std::string read_exactly(int fd, std::size_t size, int timeout_ms);
// One frame of the chat client's socket: little-endian opcode and length, then the payload.
std::string ipc_frame(std::uint32_t opcode, std::string_view payload);
std::uint32_t read_u32_le(std::string_view bytes);
void close_fd(int fd);

}  // namespace launcher::testing
