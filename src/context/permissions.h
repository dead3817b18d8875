// Permission manifests: for each command group of the desktop layer and each plugin,
// the permissions a capability could grant and the group's default set.
//
// Every command C has two permissions: "allow-C" (allowing C) and "deny-C" (denying C),
// with each "_" of C written as "-". The manifests grant nothing by themselves.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace launcher::context {

struct PermissionEntry {
  std::string identifier;
  std::vector<std::string> allowed_commands;
  std::vector<std::string> denied_commands;
  std::optional<std::string> description;
  std::optional<std::vector<nlohmann::json>> allowed_scope;
  std::optional<std::vector<nlohmann::json>> denied_scope;
  std::optional<std::vector<std::string>> platforms;
  std::optional<std::uint64_t> version;
};

struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> members;  // stored order, not sorted
};

struct PermissionManifest {
  std::optional<PermissionSet> default_set;
  std::optional<nlohmann::json> global_scope_schema;
  std::map<std::string, PermissionEntry> permissions;  // by identifier, byte order
  std::map<std::string, PermissionSet> permission_sets;
};

// Manifest name ("core", "core:app", ..., "dialog", "shell") to manifest, byte order.
using ManifestMap = std::map<std::string, PermissionManifest>;

inline constexpr std::string_view kDefaultSetIdentifier = "default";

// "allow-" or "deny-" followed by the command with "_" written as "-".
std::string allow_identifier(std::string_view command);
std::string deny_identifier(std::string_view command);

// Insert under the key; return what was replaced, if anything.
std::optional<PermissionEntry> permission_map_insert(std::map<std::string, PermissionEntry>& map,
                                                     std::string identifier, PermissionEntry entry);
std::optional<PermissionManifest> manifest_map_insert(ManifestMap& map, std::string name,
                                                      PermissionManifest manifest);

// The twelve manifests: "core", the nine "core:" command groups, "dialog" and "shell".
ManifestMap build_permission_manifests();

// The commands a manifest describes, in byte order.
std::vector<std::string> manifest_commands(const PermissionManifest& manifest);

}  // namespace launcher::context
