// The access authority: what the command bridge consults before it routes a front-end
// call. Plugin commands ("plugin:<plugin>|<command>", e.g. "plugin:window|close" or
// "plugin:dialog|open") run only when the resolved access grants them; this program
// grants none. Every other name is one of the program's own commands: no manifest
// describes them, and they go to the program's command handler.
//
// Bridge use:
//   if (Status s = authority.check_command(name); !s.ok()) -> answer s.error().short_text()
//   else if (is_plugin_command(name))                      -> the plugin (never reached here)
//   else                                                   -> the program's handler
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "context/permissions.h"
#include "core/error.h"

namespace launcher::context {

inline constexpr std::string_view kPluginCommandPrefix = "plugin:";

// True for a name with the "plugin:" prefix.
bool is_plugin_command(std::string_view name);

// What the application's capabilities resolve to: full front-end command names
// ("plugin:window|close") to the permission identifiers that grant or deny them.
// This program grants nothing, so both maps stay empty.
struct ResolvedAccess {
  std::map<std::string, std::vector<std::string>> allowed_commands;
  std::map<std::string, std::vector<std::string>> denied_commands;
};

class AccessAuthority {
 public:
  AccessAuthority(ManifestMap manifests, ResolvedAccess access);

  // Success when the call may proceed; otherwise an error naming the command: a plugin
  // command that no manifest knows, or one that is denied or not granted.
  Status check_command(std::string_view name) const;

  const ManifestMap& manifests() const { return manifests_; }
  const ResolvedAccess& resolved_access() const { return access_; }

 private:
  // The manifest describing "<plugin>|<command>": "core:<plugin>" for the desktop
  // layer's groups, else "<plugin>"; null when none knows the command.
  const PermissionManifest* manifest_for(std::string_view plugin, std::string_view command) const;

  ManifestMap manifests_;
  ResolvedAccess access_;
};

}  // namespace launcher::context
