#include "shell/endpoints.h"

#include <array>
#include <cstdlib>
#include <utility>

#include "core/text.h"

namespace launcher::shell {

namespace {

constexpr std::string_view kLoginUrl = "https://api.plovark.ru/api/v1/launcher/auth/login";
constexpr std::string_view kRegisterUrl = "https://api.plovark.ru/api/v1/signup";
constexpr std::string_view kMeUrl = "https://api.plovark.ru/api/v1/launcher/auth/me";
constexpr std::string_view kDeviceUrl = "https://api.plovark.ru/api/v1/launcher/hwid";
constexpr std::string_view kPlatformSigninUrl =
    "https://api.plovark.ru/api/v1/launcher/auth/game-signin";
constexpr std::string_view kNewsUrl = "https://api.plovark.ru/api/v1/news/listing";
constexpr std::string_view kServersUrl = "https://api.plovark.ru/api/v1/launcher/servers/list";
constexpr std::string_view kAssembliesUrl = "https://api.plovark.ru/api/v1/launcher/assembly/list";
constexpr std::string_view kAgentUrl = "https://api.plovark.ru/api/v1/yggdrasil";
constexpr std::string_view kDiscordClientId = "1169353478912345678";
constexpr std::string_view kDiscordLargeImage = "logo";
// 32 bytes; hashed as it stands, so it must carry no white space at its ends.
constexpr std::string_view kDeviceSeed = "plovark-launcher-device-seed-v01";
static_assert(kDeviceSeed.size() == 32);

constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kBuiltins = {{
    {kLoginUrlVariable, kLoginUrl},
    {kRegisterUrlVariable, kRegisterUrl},
    {kMeUrlVariable, kMeUrl},
    {kDeviceUrlVariable, kDeviceUrl},
    {kPlatformSigninUrlVariable, kPlatformSigninUrl},
    {kNewsUrlVariable, kNewsUrl},
    {kServersUrlVariable, kServersUrl},
    {kAssembliesUrlVariable, kAssembliesUrl},
    {kAgentUrlVariable, kAgentUrl},
    {kDiscordClientIdVariable, kDiscordClientId},
    {kDiscordLargeImageVariable, kDiscordLargeImage},
    {kDeviceSeedVariable, kDeviceSeed},
}};

std::optional<std::string> trimmed_or_none(std::string_view value) {
  std::string_view trimmed = trim_unicode(value);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace

std::optional<std::string> env_value(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr || !utf8_valid(value)) return std::nullopt;
  return trimmed_or_none(value);
}

std::optional<std::string> builtin_default(std::string_view name) {
  for (const auto& [key, value] : kBuiltins)
    if (key == name) return trimmed_or_none(value);
  return std::nullopt;
}

std::optional<std::string> env_or_builtin(std::string_view name) {
  if (auto value = env_value(name)) return value;
  return builtin_default(name);
}

std::string endpoint_value(std::string_view name, std::string_view fallback) {
  if (auto value = env_or_builtin(name)) return *value;
  return std::string(fallback);
}

ServiceEndpoints endpoint_table() {
  return ServiceEndpoints{
      endpoint_value(kLoginUrlVariable, kLoginUrl),
      endpoint_value(kRegisterUrlVariable, kRegisterUrl),
      endpoint_value(kMeUrlVariable, kMeUrl),
      endpoint_value(kDeviceUrlVariable, kDeviceUrl),
      endpoint_value(kPlatformSigninUrlVariable, kPlatformSigninUrl),
      endpoint_value(kNewsUrlVariable, kNewsUrl),
      endpoint_value(kServersUrlVariable, kServersUrl),
      endpoint_value(kAssembliesUrlVariable, kAssembliesUrl),
      endpoint_value(kAgentUrlVariable, kAgentUrl),
  };
}

game::PresenceSettings presence_settings_from_env() {
  return game::PresenceSettings{
      env_or_builtin(kDiscordClientIdVariable),  env_or_builtin(kDiscordDetailsVariable),
      env_or_builtin(kDiscordStateVariable),     env_or_builtin(kDiscordLargeImageVariable),
      env_or_builtin(kDiscordLargeTextVariable), env_or_builtin(kDiscordSmallImageVariable),
      env_or_builtin(kDiscordSmallTextVariable),
  };
}

}  // namespace launcher::shell
