// The player's identity for a launch, read from the game-session document.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace launcher::game {

// Members of the game-session document. When the document has a member under the
// container key, the others are looked up inside it.
inline constexpr std::string_view kSessionContainerKey = "session";
inline constexpr std::string_view kSessionNameKey = "name";
inline constexpr std::string_view kSessionUuidKey = "uuid";
inline constexpr std::string_view kSessionAccessTokenKey = "accessToken";
inline constexpr std::string_view kSessionClientIdKey = "clientId";
inline constexpr std::string_view kSessionXuidKey = "xuid";

struct LaunchPlaceholders {
  std::string player_name;
  std::string uuid;
  std::string access_token;  // a credential: handed to the game, never logged
  std::string client_id;
  std::string xuid;
  std::string user_type;
  std::string version_type;
};

// What the launch request supplies when the document has no usable name: the account
// session's optional sign-in name, else the request's login.
struct SessionFallback {
  std::optional<std::string> session_login;
  std::string login;
};

// Fails when the document has no player id or no access token (in that order).
Result<LaunchPlaceholders> launch_placeholders(const nlohmann::json& document,
                                               const SessionFallback& fallback);

}  // namespace launcher::game
