// The placeholder map, the feature flags and the argument lists of a launch.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/arguments.h"
#include "game/launch_placeholders.h"
#include "platform/host.h"

namespace launcher::game {

inline constexpr std::string_view kLauncherName = "plovark-launcher";
inline constexpr std::string_view kLauncherVersion = "0.2.0";
inline constexpr std::string_view kWindowWidth = "854";
inline constexpr std::string_view kWindowHeight = "480";
// Inside the instance folder.
inline constexpr std::string_view kQuickPlayFolder = "quickPlay";
// The list of `arguments` the launcher's users get by default, besides "jvm".
inline constexpr std::string_view kDefaultUserJvmKey = "default-user-jvm";

// The game's options that carry the session, set after the arguments are expanded.
inline constexpr std::string_view kPlayerNameOption = "--username";
inline constexpr std::string_view kPlayerIdOption = "--uuid";
inline constexpr std::string_view kAccessTokenOption = "--accessToken";
inline constexpr std::string_view kUserTypeOption = "--userType";
inline constexpr std::string_view kClientIdOption = "--clientId";
inline constexpr std::string_view kXuidOption = "--xuid";

// Values of a launch that are not part of the session.
struct LaunchLocations {
  std::string version_name;
  std::filesystem::path instance_dir;
  std::filesystem::path assets_dir;
  std::string asset_index;
  std::filesystem::path natives_dir;
  std::vector<std::string> class_path;
  // The version folder's libraries folder, which loaders name in their module path.
  std::filesystem::path libraries_dir;
};

// What older documents pass as the player's properties: none.
inline constexpr std::string_view kEmptyUserProperties = "{}";

// The placeholders of the version documents, filled for one launch.
PlaceholderMap build_placeholder_map(const LaunchPlaceholders& session,
                                     const LaunchLocations& locations,
                                     const platform::HostFacts& host);

// The six features rules may test, all off.
nlohmann::json launch_features();

// The document's default user JVM list followed by its "jvm" list, expanded, without
// heap-size options (the launcher adds its own in front). A document without a "jvm"
// list gets the standard one: natives folder, launcher name and version, class path.
std::vector<std::string> jvm_arguments(const nlohmann::json& document,
                                       const PlaceholderMap& placeholders,
                                       const nlohmann::json& features,
                                       const platform::HostFacts& host,
                                       UnknownPlaceholders* unknown = nullptr);

// The logging configuration's JVM option: "logging"."client"."argument" with ${path} the
// installed configuration file below `version_dir`; none when the document names no
// argument or the file is not there.
std::optional<std::string> logging_argument(const nlohmann::json& document,
                                            const std::filesystem::path& version_dir,
                                            UnknownPlaceholders* unknown = nullptr);

// The expanded "game" list, or the legacy "minecraftArguments" text when that list gives
// nothing; then the session's six options set or replaced.
std::vector<std::string> game_arguments(const nlohmann::json& document,
                                        const PlaceholderMap& placeholders,
                                        const nlohmann::json& features,
                                        const LaunchPlaceholders& session,
                                        const platform::HostFacts& host,
                                        UnknownPlaceholders* unknown = nullptr);

}  // namespace launcher::game
