// Which document files the signed-in player gets, by name and by role.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "records/user_account.h"

namespace launcher::sync {

namespace keys {
inline constexpr const char* kConditions = "conditions";
inline constexpr const char* kExcludePlayers = "excludePlayers";
inline constexpr const char* kExcludePlayersAlias = "exclude_players";
inline constexpr const char* kAllowPlayers = "allowPlayers";
inline constexpr const char* kAllowPlayersAlias = "allow_players";
inline constexpr const char* kRequireRoleIds = "requireRoleIds";
inline constexpr const char* kRequireRoleIdsAlias = "require_role_ids";
inline constexpr const char* kRequireDonateRoleIds = "requireDonateRoleIds";
inline constexpr const char* kRequireDonateRoleIdsAlias = "require_donate_role_ids";
inline constexpr const char* kExcludeRoleIds = "excludeRoleIds";
inline constexpr const char* kExcludeRoleIdsAlias = "exclude_role_ids";
inline constexpr const char* kRequireRoleNames = "requireRoleNames";
inline constexpr const char* kRequireRoleNamesAlias = "require_role_names";
inline constexpr const char* kExcludeRoleNames = "excludeRoleNames";
inline constexpr const char* kExcludeRoleNamesAlias = "exclude_role_names";
// Members of a donate role object.
inline constexpr const char* kRoleId = "id";
inline constexpr const char* kRoleIdAlias = "roleId";
inline constexpr const char* kRoleName = "name";
inline constexpr const char* kRoleNameAlias = "roleName";
inline constexpr const char* kRoleTitle = "title";
}  // namespace keys

struct PlayerCriteria {
  std::optional<std::string> first_name;   // the account's uuid
  std::optional<std::string> second_name;  // the account's nickname
  std::set<std::int64_t> role_ids;
  std::set<std::string> role_names;  // lower-cased
};

// None when nobody is signed in.
std::optional<PlayerCriteria> player_criteria_from_account(
    const std::optional<UserAccount>& account);

std::vector<std::string> lowercase_names(const std::optional<std::string>& first,
                                         const std::optional<std::string>& second);

// The reason word when the player is excluded from this file entry, none when the
// player gets it.
std::optional<std::string> targeting_exclusion(const PlayerCriteria& criteria,
                                               const nlohmann::json& entry);

}  // namespace launcher::sync
