#include "context/access_authority.h"

#include <algorithm>
#include <utility>

namespace launcher::context {
namespace {

bool describes_command(const PermissionManifest& manifest, std::string_view command) {
  for (const auto& [id, entry] : manifest.permissions) {
    auto has = [&](const std::vector<std::string>& list) {
      return std::find(list.begin(), list.end(), command) != list.end();
    };
    if (has(entry.allowed_commands) || has(entry.denied_commands)) return true;
  }
  return false;
}

Error refused(std::string_view name, std::string_view why) {
  return Error("command " + std::string(name) + " " + std::string(why));
}

}  // namespace

bool is_plugin_command(std::string_view name) {
  return name.starts_with(kPluginCommandPrefix);
}

AccessAuthority::AccessAuthority(ManifestMap manifests, ResolvedAccess access)
    : manifests_(std::move(manifests)), access_(std::move(access)) {}

const PermissionManifest* AccessAuthority::manifest_for(std::string_view plugin,
                                                        std::string_view command) const {
  // Manifest names with "core" belong to the desktop layer's groups, never to a plugin.
  auto it = manifests_.find("core:" + std::string(plugin));
  if (it == manifests_.end() && !plugin.starts_with("core"))
    it = manifests_.find(std::string(plugin));
  if (it == manifests_.end() || !describes_command(it->second, command)) return nullptr;
  return &it->second;
}

Status AccessAuthority::check_command(std::string_view name) const {
  // The program's own commands are not under the manifests; its handler decides.
  if (!is_plugin_command(name)) return ok_status();
  std::string_view rest = name.substr(kPluginCommandPrefix.size());
  std::size_t bar = rest.find('|');
  if (bar == std::string_view::npos ||
      manifest_for(rest.substr(0, bar), rest.substr(bar + 1)) == nullptr)
    return refused(name, "is not known");
  std::string key(name);
  if (access_.denied_commands.contains(key)) return refused(name, "is denied");
  if (!access_.allowed_commands.contains(key))
    return refused(name, "is not allowed: no capability grants it");
  return ok_status();
}

}  // namespace launcher::context
