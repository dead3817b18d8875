#include "game/launch_placeholders.h"

#include "core/text.h"

namespace launcher::game {

namespace {

// The member's trimmed text when it is a text that is not blank.
std::optional<std::string> text_member(const nlohmann::json& src, std::string_view key) {
  if (!src.is_object()) return std::nullopt;
  auto it = src.find(key);
  if (it == src.end() || !it->is_string()) return std::nullopt;
  std::string trimmed = trim_copy(it->get_ref<const std::string&>());
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

}  // namespace

Result<LaunchPlaceholders> launch_placeholders(const nlohmann::json& document,
                                               const SessionFallback& fallback) {
  const nlohmann::json* src = &document;
  if (document.is_object()) {
    auto container = document.find(kSessionContainerKey);
    if (container != document.end()) src = &*container;
  }

  LaunchPlaceholders values;
  if (auto name = text_member(*src, kSessionNameKey)) {
    values.player_name = std::move(*name);
  } else {
    values.player_name = fallback.session_login ? *fallback.session_login : fallback.login;
  }

  auto uuid = text_member(*src, kSessionUuidKey);
  if (!uuid) return Error("В игровой сессии нет идентификатора игрока");
  values.uuid = std::move(*uuid);

  auto token = text_member(*src, kSessionAccessTokenKey);
  if (!token) return Error("В игровой сессии нет токена доступа");
  values.access_token = std::move(*token);

  values.client_id =
      text_member(*src, kSessionClientIdKey).value_or(std::string(kSessionClientIdKey));
  values.xuid = text_member(*src, kSessionXuidKey).value_or(std::string(kSessionXuidKey));
  values.user_type = "Mojang";
  values.version_type = "release";
  return values;
}

}  // namespace launcher::game
