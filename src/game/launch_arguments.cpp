#include "game/launch_arguments.h"

#include "core/error.h"
#include "core/text.h"
#include "game/library_downloads.h"
#include "game/safe_path.h"

namespace launcher::game {

namespace {

const nlohmann::json& arguments_list(const nlohmann::json& document, std::string_view key) {
  static const nlohmann::json kNone;
  if (!document.is_object()) return kNone;
  auto arguments = document.find("arguments");
  if (arguments == document.end() || !arguments->is_object()) return kNone;
  auto list = arguments->find(key);
  return list == arguments->end() ? kNone : *list;
}

// The JVM list of documents that predate "arguments": without it the game would start
// with neither its natives folder nor its class path.
const nlohmann::json& standard_jvm_list() {
  static const nlohmann::json list = nlohmann::json::array(
      {"-Djava.library.path=${natives_directory}", "-Dminecraft.launcher.brand=${launcher_name}",
       "-Dminecraft.launcher.version=${launcher_version}", "-cp", "${classpath}"});
  return list;
}

}  // namespace

PlaceholderMap build_placeholder_map(const LaunchPlaceholders& session,
                                     const LaunchLocations& locations,
                                     const platform::HostFacts& host) {
  std::string class_path;
  for (const std::string& entry : locations.class_path) {
    if (!class_path.empty()) class_path.push_back(host.class_path_separator);
    class_path += entry;
  }
  return PlaceholderMap{
      {"auth_player_name", session.player_name},
      {"version_name", locations.version_name},
      {"game_directory", path_display(locations.instance_dir)},
      {"assets_root", path_display(locations.assets_dir)},
      {"assets_index_name", locations.asset_index},
      {"auth_uuid", session.uuid},
      {"auth_access_token", session.access_token},
      {"clientid", session.client_id},
      {"auth_xuid", session.xuid},
      {"version_type", session.version_type},
      {"user_type", session.user_type},
      {"natives_directory", path_display(locations.natives_dir)},
      {"launcher_name", std::string(kLauncherName)},
      {"launcher_version", std::string(kLauncherVersion)},
      {"classpath", std::move(class_path)},
      {"quickPlayPath", path_display(locations.instance_dir / kQuickPlayFolder)},
      {"quickPlaySingleplayer", ""},
      {"quickPlayMultiplayer", ""},
      {"quickPlayRealms", ""},
      {"resolution_width", std::string(kWindowWidth)},
      {"resolution_height", std::string(kWindowHeight)},
      {"library_directory", path_display(locations.libraries_dir)},
      {"classpath_separator", std::string(1, host.class_path_separator)},
      {"user_properties", std::string(kEmptyUserProperties)},
  };
}

nlohmann::json launch_features() {
  return nlohmann::json{
      {"is_demo_user", false},
      {"has_custom_resolution", false},
      {"has_quick_plays_support", false},
      {"is_quick_play_singleplayer", false},
      {"is_quick_play_multiplayer", false},
      {"is_quick_play_realms", false},
  };
}

std::vector<std::string> jvm_arguments(const nlohmann::json& document,
                                       const PlaceholderMap& placeholders,
                                       const nlohmann::json& features,
                                       const platform::HostFacts& host,
                                       UnknownPlaceholders* unknown) {
  std::vector<std::string> args = expand_arguments(arguments_list(document, kDefaultUserJvmKey),
                                                   placeholders, &features, host, unknown);
  const nlohmann::json& listed = arguments_list(document, "jvm");
  std::vector<std::string> jvm = expand_arguments(listed.is_array() ? listed : standard_jvm_list(),
                                                  placeholders, &features, host, unknown);
  args.insert(args.end(), jvm.begin(), jvm.end());
  return strip_memory_flags(args);
}

std::optional<std::string> logging_argument(const nlohmann::json& document,
                                            const std::filesystem::path& version_dir,
                                            UnknownPlaceholders* unknown) {
  std::optional<std::string> relative = logging_config_path(document);
  if (!relative) return std::nullopt;
  const nlohmann::json& client = document["logging"]["client"];
  auto argument = client.find("argument");
  if (argument == client.end() || !argument->is_string()) return std::nullopt;
  const std::string text = trim_copy(argument->get_ref<const std::string&>());
  const std::filesystem::path file = version_dir / utf8_path(*relative);
  if (text.empty() || !path_exists(file)) return std::nullopt;
  return substitute_placeholders(text, PlaceholderMap{{"path", path_display(file)}}, unknown);
}

std::vector<std::string> game_arguments(const nlohmann::json& document,
                                        const PlaceholderMap& placeholders,
                                        const nlohmann::json& features,
                                        const LaunchPlaceholders& session,
                                        const platform::HostFacts& host,
                                        UnknownPlaceholders* unknown) {
  std::vector<std::string> args =
      expand_arguments(arguments_list(document, "game"), placeholders, &features, host, unknown);
  if (args.empty() && document.is_object()) {
    auto legacy = document.find("minecraftArguments");
    if (legacy != document.end() && legacy->is_string()) {
      args = legacy_arguments(trim_unicode(legacy->get_ref<const std::string&>()), placeholders,
                              unknown);
    }
  }
  set_or_replace_pair(args, kPlayerNameOption, session.player_name);
  set_or_replace_pair(args, kPlayerIdOption, session.uuid);
  set_or_replace_pair(args, kAccessTokenOption, session.access_token);
  set_or_replace_pair(args, kUserTypeOption, session.user_type);
  set_or_replace_pair(args, kClientIdOption, session.client_id);
  set_or_replace_pair(args, kXuidOption, session.xuid);
  return args;
}

}  // namespace launcher::game
