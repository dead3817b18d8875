#include "context/access_authority.h"

#include <gtest/gtest.h>

namespace launcher::context {
namespace {

// The program's own commands, which go to its handler.
const char* const kAppCommands[] = {"login",
                                    "register",
                                    "logout",
                                    "restore_session",
                                    "load_settings",
                                    "save_settings",
                                    "fetch_news",
                                    "fetch_servers",
                                    "fetch_assemblies",
                                    "save_assembly_selection",
                                    "pick_directory",
                                    "install_profile",
                                    "launch_profile",
                                    "get_system_memory",
                                    "open_external",
                                    "get_app_version",
                                    "minimize_window",
                                    "close_window",
                                    "start_window_drag",
                                    "open_log_console",
                                    "stop_game",
                                    "delete_profile_files",
                                    "get_last_progress",
                                    "clear_last_progress",
                                    "clear_presence",
                                    "update_presence"};

// The front-end name of a manifest's command: "core:window" is reached as "window".
std::string front_end_name(const std::string& manifest, const std::string& command) {
  std::string plugin = manifest.starts_with("core:") ? manifest.substr(5) : manifest;
  return "plugin:" + plugin + "|" + command;
}

TEST(AccessAuthority, RefusesEveryCommandOfEveryManifest) {
  AccessAuthority authority(build_permission_manifests(), ResolvedAccess{});
  std::size_t checked = 0;
  for (const auto& [name, manifest] : authority.manifests()) {
    for (const std::string& command : manifest_commands(manifest)) {
      std::string call = front_end_name(name, command);
      Status status = authority.check_command(call);
      ASSERT_FALSE(status.ok()) << call;
      EXPECT_EQ(status.error().message(),
                "command " + call + " is not allowed: no capability grants it");
      ++checked;
    }
  }
  EXPECT_EQ(checked, 169u);  // half of the 338 permissions
}

TEST(AccessAuthority, LetsTheProgramsOwnCommandsThrough) {
  AccessAuthority authority(build_permission_manifests(), ResolvedAccess{});
  for (const char* name : kAppCommands) {
    EXPECT_FALSE(is_plugin_command(name)) << name;
    EXPECT_TRUE(authority.check_command(name).ok()) << name;
  }
  EXPECT_EQ(std::size(kAppCommands), 26u);
}

TEST(AccessAuthority, RefusesPluginNamesNoManifestKnows) {
  AccessAuthority authority(build_permission_manifests(), ResolvedAccess{});
  for (const char* name : {"plugin:window", "plugin:window|", "plugin:window|fly",
                           "plugin:nothing|open", "plugin:core|listen", "plugin:dialog|kill",
                           "plugin:core:window|close", "plugin:|open", "plugin:"}) {
    Status status = authority.check_command(name);
    ASSERT_FALSE(status.ok()) << name;
    EXPECT_EQ(status.error().message(), "command " + std::string(name) + " is not known");
  }
}

TEST(AccessAuthority, AGrantLetsACommandThroughAndADenialWins) {
  // The refusals above come from the empty access, not from the check itself.
  ResolvedAccess access;
  access.allowed_commands["plugin:dialog|open"] = {"allow-open"};
  access.allowed_commands["plugin:shell|open"] = {"allow-open"};
  access.denied_commands["plugin:shell|open"] = {"deny-open"};
  AccessAuthority authority(build_permission_manifests(), access);
  EXPECT_TRUE(authority.check_command("plugin:dialog|open").ok());
  EXPECT_FALSE(authority.check_command("plugin:dialog|save").ok());
  Status denied = authority.check_command("plugin:shell|open");
  ASSERT_FALSE(denied.ok());
  EXPECT_EQ(denied.error().message(), "command plugin:shell|open is denied");
}

}  // namespace
}  // namespace launcher::context
