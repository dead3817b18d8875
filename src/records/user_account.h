// The signed-in player's account as the account service reports it; also the profile file.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "records/record.h"

namespace launcher {

struct UserAccount {
  std::optional<std::int64_t> id;
  std::optional<std::string> uuid;
  std::optional<std::string> nickname;
  std::optional<std::string> email;
  std::optional<std::int64_t> role_id;
  std::optional<std::string> role_name;
  std::optional<std::string> role_color;
  std::optional<double> money;
  // Each element kept as the JSON value it was.
  std::optional<std::vector<nlohmann::json>> donate_roles;

  bool operator==(const UserAccount&) const = default;
};
LAUNCHER_RECORD(UserAccount);

// The member of the service's profile reply that holds the account, when present.
inline constexpr std::string_view kProfileReplyAccountKey = "user";

}  // namespace launcher
