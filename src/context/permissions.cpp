#include "context/permissions.h"

#include <set>
#include <utility>

#include "context/map_insert.h"

namespace launcher::context {
namespace {

// One command group: its commands in byte order and the commands whose allow
// permissions form the default set, in the set's own order.
struct GroupTable {
  std::string_view name;
  std::vector<std::string_view> commands;
  std::vector<std::string_view> default_commands;
};

const std::vector<GroupTable>& group_tables() {
  static const std::vector<GroupTable> tables = {
      {"core:app",
       {"app_hide", "app_show", "bundle_type", "default_window_icon",
        "fetch_data_store_identifiers", "identifier", "name", "register_listener",
        "remove_data_store", "remove_listener", "set_app_theme", "set_dock_visibility",
        "toolkit_version", "version"},
       {"version", "name", "toolkit_version", "identifier", "bundle_type", "register_listener",
        "remove_listener"}},
      {"core:event",
       {"emit", "emit_to", "listen", "unlisten"},
       {"listen", "unlisten", "emit", "emit_to"}},
      {"core:image",
       {"from_bytes", "from_path", "new", "rgba", "size"},
       {"new", "from_bytes", "from_path", "rgba", "size"}},
      {"core:menu",
       {"append",
        "create_default",
        "get",
        "insert",
        "is_checked",
        "is_enabled",
        "items",
        "new",
        "popup",
        "prepend",
        "remove",
        "remove_at",
        "set_accelerator",
        "set_as_app_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"},
       {"new",
        "append",
        "prepend",
        "insert",
        "remove",
        "remove_at",
        "items",
        "get",
        "popup",
        "create_default",
        "set_as_app_menu",
        "set_as_window_menu",
        "text",
        "set_text",
        "is_enabled",
        "set_enabled",
        "set_accelerator",
        "set_as_windows_menu_for_nsapp",
        "set_as_help_menu_for_nsapp",
        "is_checked",
        "set_checked",
        "set_icon"}},
      {"core:path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory"},
       {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
        "is_absolute"}},
      {"core:resources", {"close"}, {"close"}},
      {"core:tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
        "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
        "set_visible"},
       {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title",
        "set_visible", "set_temp_dir_path", "set_icon_as_template", "set_show_menu_on_left_click"}},
      {"core:webview",
       {"clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
        "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize",
        "set_webview_background_color", "set_webview_focus", "set_webview_position",
        "set_webview_size", "set_webview_zoom", "webview_close", "webview_hide", "webview_position",
        "webview_show", "webview_size"},
       {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}},
      {"core:window",
       {"available_monitors",
        "center",
        "close",
        "create",
        "current_monitor",
        "cursor_position",
        "destroy",
        "get_all_windows",
        "hide",
        "inner_position",
        "inner_size",
        "internal_toggle_maximize",
        "is_always_on_top",
        "is_closable",
        "is_decorated",
        "is_enabled",
        "is_focused",
        "is_fullscreen",
        "is_maximizable",
        "is_maximized",
        "is_minimizable",
        "is_minimized",
        "is_resizable",
        "is_visible",
        "maximize",
        "minimize",
        "monitor_from_point",
        "outer_position",
        "outer_size",
        "primary_monitor",
        "request_user_attention",
        "scale_factor",
        "set_always_on_bottom",
        "set_always_on_top",
        "set_background_color",
        "set_badge_count",
        "set_badge_label",
        "set_closable",
        "set_content_protected",
        "set_cursor_grab",
        "set_cursor_icon",
        "set_cursor_position",
        "set_cursor_visible",
        "set_decorations",
        "set_effects",
        "set_enabled",
        "set_focus",
        "set_focusable",
        "set_fullscreen",
        "set_icon",
        "set_ignore_cursor_events",
        "set_max_size",
        "set_maximizable",
        "set_min_size",
        "set_minimizable",
        "set_overlay_icon",
        "set_position",
        "set_progress_bar",
        "set_resizable",
        "set_shadow",
        "set_simple_fullscreen",
        "set_size",
        "set_size_constraints",
        "set_skip_taskbar",
        "set_theme",
        "set_title",
        "set_title_bar_style",
        "set_visible_on_all_workspaces",
        "show",
        "start_dragging",
        "start_resize_dragging",
        "theme",
        "title",
        "toggle_maximize",
        "unmaximize",
        "unminimize"},
       {"get_all_windows",    "scale_factor",
        "inner_position",     "outer_position",
        "inner_size",         "outer_size",
        "is_fullscreen",      "is_minimized",
        "is_maximized",       "is_focused",
        "is_decorated",       "is_resizable",
        "is_maximizable",     "is_minimizable",
        "is_closable",        "is_visible",
        "is_enabled",         "title",
        "current_monitor",    "primary_monitor",
        "monitor_from_point", "available_monitors",
        "cursor_position",    "theme",
        "is_always_on_top",   "internal_toggle_maximize"}},
      {"dialog",
       {"ask", "confirm", "message", "open", "save"},
       {"ask", "confirm", "message", "save", "open"}},
      {"shell", {"execute", "kill", "open", "spawn", "stdin_write"}, {"open"}},
  };
  return tables;
}

std::string dashed(std::string_view command) {
  std::string text(command);
  for (char& c : text)
    if (c == '_') c = '-';
  return text;
}

PermissionEntry command_entry(std::string identifier, std::string_view command, bool allow) {
  PermissionEntry entry;
  entry.identifier = std::move(identifier);
  (allow ? entry.allowed_commands : entry.denied_commands).emplace_back(command);
  return entry;
}

PermissionManifest manifest_with_default(std::vector<std::string> members) {
  PermissionManifest manifest;
  manifest.default_set =
      PermissionSet{std::string(kDefaultSetIdentifier), std::string(), std::move(members)};
  return manifest;
}

PermissionManifest build_group(const GroupTable& table) {
  std::vector<std::string> members;
  members.reserve(table.default_commands.size());
  for (std::string_view command : table.default_commands)
    members.push_back(allow_identifier(command));
  PermissionManifest manifest = manifest_with_default(std::move(members));
  for (std::string_view command : table.commands) {
    std::string id = allow_identifier(command);
    permission_map_insert(manifest.permissions, id, command_entry(id, command, true));
  }
  for (std::string_view command : table.commands) {
    std::string id = deny_identifier(command);
    permission_map_insert(manifest.permissions, id, command_entry(id, command, false));
  }
  return manifest;
}

}  // namespace

std::string allow_identifier(std::string_view command) {
  return "allow-" + dashed(command);
}
std::string deny_identifier(std::string_view command) {
  return "deny-" + dashed(command);
}

std::optional<PermissionEntry> permission_map_insert(std::map<std::string, PermissionEntry>& map,
                                                     std::string identifier,
                                                     PermissionEntry entry) {
  return detail::insert_replacing(map, std::move(identifier), std::move(entry));
}

std::optional<PermissionManifest> manifest_map_insert(ManifestMap& map, std::string name,
                                                      PermissionManifest manifest) {
  return detail::insert_replacing(map, std::move(name), std::move(manifest));
}

ManifestMap build_permission_manifests() {
  ManifestMap manifests;
  // The umbrella manifest: no commands of its own; its default set names the default
  // sets of the "core:" groups.
  std::vector<std::string> core_members;
  for (const GroupTable& table : group_tables())
    if (table.name.starts_with("core:"))
      core_members.push_back(std::string(table.name) + ":" + std::string(kDefaultSetIdentifier));
  manifest_map_insert(manifests, "core", manifest_with_default(std::move(core_members)));
  for (const GroupTable& table : group_tables())
    manifest_map_insert(manifests, std::string(table.name), build_group(table));
  return manifests;
}

std::vector<std::string> manifest_commands(const PermissionManifest& manifest) {
  std::set<std::string> commands;
  for (const auto& [id, entry] : manifest.permissions) {
    commands.insert(entry.allowed_commands.begin(), entry.allowed_commands.end());
    commands.insert(entry.denied_commands.begin(), entry.denied_commands.end());
  }
  return {commands.begin(), commands.end()};
}

}  // namespace launcher::context
