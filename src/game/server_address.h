// A game server's address as the server list gives it, turned into one host and one port.
//
// Services fill the two address fields differently: a bare host with the port apart,
// "host:port" in the host field, or a bracketed IPv6 address with or without its port.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "records/server_profile.h"

namespace launcher::game {

inline constexpr std::string_view kDefaultGamePort = "25565";

struct ServerAddress {
  std::string host;
  std::string port;  // the entry's own port text (trimmed), a port read from the host, or 25565
  bool operator==(const ServerAddress&) const = default;
};

// Absent when the host field is absent or blank.
std::optional<ServerAddress> parse_server_address(const std::optional<std::string>& online_host,
                                                  const std::optional<std::string>& online_port);

inline std::optional<ServerAddress> parse_server_address(const ServerProfile& profile) {
  return parse_server_address(profile.online_host, profile.online_port);
}

// An unsigned 32-bit number held as a JSON integer or as digits in a text (trimmed,
// optional leading "+"); absent for anything else, fractions and exponents included.
std::optional<uint32_t> parse_port_value(const nlohmann::json* value);

}  // namespace launcher::game
