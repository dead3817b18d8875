// Configuration values from the environment with built-in defaults: the account
// service's eight URLs, the address handed to the game's agent, and the Discord presence
// settings. Read once at start-up.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "game/presence_channel.h"

namespace launcher::shell {

struct ServiceEndpoints {
  std::string login_url;
  std::string register_url;
  std::string me_url;
  std::string device_url;
  std::string platform_signin_url;
  std::string news_url;
  std::string servers_url;
  std::string assemblies_url;
  // The sign-in service the auxiliary jar points the game at: its agent argument. It
  // moves with the account service, so it is configured like the other addresses.
  std::string agent_url;

  bool operator==(const ServiceEndpoints&) const = default;
};

// Variable names.
inline constexpr std::string_view kLoginUrlVariable = "LAUNCHER_LOGIN_URL";
inline constexpr std::string_view kRegisterUrlVariable = "LAUNCHER_REGISTER_URL";
inline constexpr std::string_view kMeUrlVariable = "LAUNCHER_ME_URL";
inline constexpr std::string_view kDeviceUrlVariable = "LAUNCHER_HWID_URL";
inline constexpr std::string_view kPlatformSigninUrlVariable = "VRK_SIGNIN_URL";
inline constexpr std::string_view kNewsUrlVariable = "NEWS_LIST_URL";
inline constexpr std::string_view kServersUrlVariable = "LAUNCHER_SERVERLIST_URL";
inline constexpr std::string_view kAssembliesUrlVariable = "ASSEMBLY_LIST_URL";
inline constexpr std::string_view kAgentUrlVariable = "LAUNCHER_AGENT_URL";
inline constexpr std::string_view kDiscordClientIdVariable = "DISCORD_CLIENT_ID";
inline constexpr std::string_view kDiscordDetailsVariable = "DISCORD_DETAILS";
inline constexpr std::string_view kDiscordStateVariable = "DISCORD_STATE";
inline constexpr std::string_view kDiscordLargeImageVariable = "DISCORD_LARGE_IMAGE_KEY";
// Seeds the device identifier sent as "hwid".
inline constexpr std::string_view kDeviceSeedVariable = "LAUNCHER_DEVICE_SEED";
inline constexpr std::string_view kDiscordLargeTextVariable = "DISCORD_LARGE_IMAGE_TEXT";
inline constexpr std::string_view kDiscordSmallImageVariable = "DISCORD_SMALL_IMAGE_KEY";
inline constexpr std::string_view kDiscordSmallTextVariable = "DISCORD_SMALL_IMAGE_TEXT";

// The trimmed value of a variable; none when unset, not valid UTF-8 or blank.
std::optional<std::string> env_value(std::string_view name);
// The built-in value of a variable of the built-in table (trimmed; none when blank).
std::optional<std::string> builtin_default(std::string_view name);
// The variable's value, else its built-in value.
std::optional<std::string> env_or_builtin(std::string_view name);
// The variable's value, else its built-in value, else `fallback` unchanged.
std::string endpoint_value(std::string_view name, std::string_view fallback);

ServiceEndpoints endpoint_table();
game::PresenceSettings presence_settings_from_env();

}  // namespace launcher::shell
