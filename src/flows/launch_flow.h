// Turning an installed server profile into a running game: the session's launch values,
// the version document, Java, the instance folders, the auxiliary jar, the natives, the
// class path and the arguments, then the game's process and the threads that follow it.
// Progress goes out under the stage "launch", 22 to 100 percent.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "desktop/app.h"
#include "platform/http_client.h"
#include "records/launch_request.h"

namespace launcher::flows {

inline constexpr std::string_view kLaunchStage = "launch";
// Below the version folder.
inline constexpr std::string_view kNativesFolder = "natives";
inline constexpr std::string_view kAssetsFolder = "assets";
// Made inside the instance folder before the game starts.
inline constexpr std::string_view kInstanceModsFolder = "mods";

inline constexpr std::uint32_t kMinHeapMb = 1024;
inline constexpr std::uint32_t kMaxInitialHeapMb = 2048;

// The launcher's three options in front of the JVM list: the agent with its argument (the
// endpoint table's agent address), then the initial heap (the maximum, at most 2048 MiB),
// then the maximum heap (ramMb, at least 1024 MiB).
std::vector<std::string> launcher_jvm_options(std::string_view agent_jar,
                                              std::string_view agent_argument,
                                              std::uint32_t ram_mb);

// The game's version name: the document's trimmed "id", else the profile's game
// version as given, else the profile's name.
std::string version_name_of(const nlohmann::json& document, const ServerProfile& profile);

// The trimmed "id" of the "assetIndex" object, else the trimmed "assets" text, else the
// version name.
std::string asset_index_of(const nlohmann::json& document, std::string_view version_name);

// Runs the launch with the game session obtained for `request`; the agent gets
// `agent_argument`. On success the game runs and belongs to its exit watcher.
Status launch_flow(const nlohmann::json& session, const platform::HttpClient& client,
                   const desktop::AppHandle& app, const LaunchRequest& request,
                   std::string_view agent_argument);

}  // namespace launcher::flows
