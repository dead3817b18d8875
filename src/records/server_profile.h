// One game server of the community, from the server-list service or back from the front end.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "records/record.h"

namespace launcher {

struct ServerProfile {
  std::string name;
  std::optional<std::string> server_name;
  std::optional<std::string> description;
  std::optional<std::string> loader;
  // The game version that installed version folders are matched against, next to loader.
  std::optional<std::string> minecraft_version;
  std::optional<std::string> version;
  std::optional<std::string> image_url;
  std::optional<std::int64_t> required_role_id;
  std::optional<std::string> manifest_url;
  std::optional<std::string> build_url;
  std::optional<std::string> online_host;
  // Text, as the service sends it ("25565").
  std::optional<std::string> online_port;
  std::optional<bool> online;
  std::optional<std::uint32_t> players_online;
  std::optional<std::uint32_t> players_max;

  bool operator==(const ServerProfile&) const = default;
};
LAUNCHER_RECORD(ServerProfile);

// The server-list service's array of profiles; one bad profile fails the whole list.
Result<std::vector<ServerProfile>> read_server_list(const nlohmann::json& value);
// The profiles as one compact JSON array.
std::string write_server_list(const std::vector<ServerProfile>& profiles);

}  // namespace launcher
