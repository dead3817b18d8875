#include "records/server_profile.h"

namespace launcher {

LAUNCHER_RECORD(ServerProfile) {
  using P = ServerProfile;
  static const RecordSpec spec = record<P>(
      "ServerProfile", field("name", &P::name),
      field("serverName", &P::server_name).alias("server_name"),
      field("description", &P::description), field("loader", &P::loader),
      field("minecraftVersion", &P::minecraft_version).alias("minecraft_version"),
      field("version", &P::version), field("imageUrl", &P::image_url).alias("image_url"),
      field("requiredRoleId", &P::required_role_id).alias("required_role_id"),
      field("manifestUrl", &P::manifest_url).alias("manifest_url"),
      field("buildUrl", &P::build_url).alias("build_url"),
      field("onlineHost", &P::online_host).alias("online_host"),
      field("onlinePort", &P::online_port).alias("online_port"), field("online", &P::online),
      // The two counts alone may be left off the end of the array form.
      field("playersOnline", &P::players_online).alias("players_online").defaulted(),
      field("playersMax", &P::players_max).alias("players_max").defaulted());
  return spec;
}

Result<std::vector<ServerProfile>> read_server_list(const nlohmann::json& value) {
  return from_json_value<std::vector<ServerProfile>>(value);
}

std::string write_server_list(const std::vector<ServerProfile>& profiles) {
  return to_json_compact(profiles);
}

}  // namespace launcher
