#include "sync/targeting.h"

#include <algorithm>

#include "core/text.h"
#include "sync/groups.h"

namespace launcher::sync {

namespace {

std::optional<std::string> trimmed_nonblank(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string t = trim_copy(*text);
  if (t.empty()) return std::nullopt;
  return t;
}

void add_name(std::set<std::string>& names, std::string_view text) {
  std::string name = keyword_form(text);
  if (!name.empty()) names.insert(std::move(name));
}

std::optional<std::int64_t> role_integer(const nlohmann::json* value) {
  return value == nullptr ? std::nullopt : json_integer(*value);
}

const nlohmann::json* string_member(const nlohmann::json& object, const char* key) {
  const nlohmann::json* v = json_member(object, key);
  return v != nullptr && v->is_string() ? v : nullptr;
}

std::vector<std::string> lowered_list(const nlohmann::json& conditions, const char* key,
                                      const char* alias) {
  std::vector<std::string> out = json_string_list(json_member_or_alias(conditions, key, alias));
  for (std::string& s : out) s = keyword_form(s);
  return out;
}

}  // namespace

std::optional<PlayerCriteria> player_criteria_from_account(
    const std::optional<UserAccount>& account) {
  if (!account) return std::nullopt;
  const UserAccount& facts = *account;
  PlayerCriteria c;
  c.first_name = trimmed_nonblank(facts.uuid);
  c.second_name = trimmed_nonblank(facts.nickname);
  if (facts.role_id) c.role_ids.insert(*facts.role_id);
  if (facts.role_name) add_name(c.role_names, *facts.role_name);
  static const std::vector<nlohmann::json> kNoRoles;
  for (const nlohmann::json& role : facts.donate_roles ? *facts.donate_roles : kNoRoles) {
    if (!role.is_object()) continue;
    auto id = role_integer(json_member(role, keys::kRoleId));
    if (!id) id = role_integer(json_member(role, keys::kRoleIdAlias));
    if (id) c.role_ids.insert(*id);
    const nlohmann::json* name = string_member(role, keys::kRoleName);
    if (name == nullptr) name = string_member(role, keys::kRoleNameAlias);
    if (name != nullptr) add_name(c.role_names, name->get_ref<const std::string&>());
    if (const nlohmann::json* title = string_member(role, keys::kRoleTitle))
      add_name(c.role_names, title->get_ref<const std::string&>());
  }
  return c;
}

std::vector<std::string> lowercase_names(const std::optional<std::string>& first,
                                         const std::optional<std::string>& second) {
  std::vector<std::string> out;
  if (first) out.push_back(to_lower_unicode(*first));
  if (second) out.push_back(to_lower_unicode(*second));
  return out;
}

std::optional<std::string> targeting_exclusion(const PlayerCriteria& criteria,
                                               const nlohmann::json& entry) {
  const nlohmann::json* nested = json_member(entry, keys::kConditions);
  const nlohmann::json& conditions = nested != nullptr && nested->is_object() ? *nested : entry;
  const std::vector<std::string> names = lowercase_names(criteria.first_name, criteria.second_name);
  auto is_player = [&](const std::string& item) {
    return std::find(names.begin(), names.end(), item) != names.end();
  };

  const auto excluded_players =
      lowered_list(conditions, keys::kExcludePlayers, keys::kExcludePlayersAlias);
  if (std::any_of(excluded_players.begin(), excluded_players.end(), is_player))
    return "игрок исключён";

  const auto allowed_players =
      lowered_list(conditions, keys::kAllowPlayers, keys::kAllowPlayersAlias);
  if (!allowed_players.empty() &&
      std::none_of(allowed_players.begin(), allowed_players.end(), is_player))
    return "игрока нет среди допущенных";

  std::vector<std::int64_t> required = json_integer_list(
      json_member_or_alias(conditions, keys::kRequireRoleIds, keys::kRequireRoleIdsAlias));
  const std::vector<std::int64_t> required_donate = json_integer_list(json_member_or_alias(
      conditions, keys::kRequireDonateRoleIds, keys::kRequireDonateRoleIdsAlias));
  required.insert(required.end(), required_donate.begin(), required_donate.end());
  auto has_role = [&](std::int64_t id) { return criteria.role_ids.count(id) != 0; };
  if (!required.empty() && std::none_of(required.begin(), required.end(), has_role))
    return "нет нужной роли";

  const std::vector<std::int64_t> excluded_roles = json_integer_list(
      json_member_or_alias(conditions, keys::kExcludeRoleIds, keys::kExcludeRoleIdsAlias));
  if (!excluded_roles.empty() && !criteria.role_ids.empty() &&
      std::any_of(excluded_roles.begin(), excluded_roles.end(), has_role))
    return "роль исключена";

  auto has_role_name = [&](const std::string& n) { return criteria.role_names.count(n) != 0; };
  const auto required_names =
      lowered_list(conditions, keys::kRequireRoleNames, keys::kRequireRoleNamesAlias);
  if (!required_names.empty() &&
      std::none_of(required_names.begin(), required_names.end(), has_role_name))
    return "нет роли с нужным названием";

  const auto excluded_names =
      lowered_list(conditions, keys::kExcludeRoleNames, keys::kExcludeRoleNamesAlias);
  if (std::any_of(excluded_names.begin(), excluded_names.end(), has_role_name))
    return "название роли исключено";

  return std::nullopt;
}

}  // namespace launcher::sync
