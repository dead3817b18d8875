#include "context/permissions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace launcher::context {
namespace {

// "*": a further command whose name is ours (16 to 29 characters); "?": the command
// reporting the framework's version (any name).
struct GroupCase {
  const char* name;
  std::vector<std::string> commands;
  std::vector<std::size_t> default_set;  // indices into commands
};

const std::vector<GroupCase>& group_cases() {
  static const std::vector<GroupCase> cases = {
      {"core:app",
       {"app_hide", "app_show", "bundle_type", "*", "*", "identifier", "name", "*", "*",
        "remove_listener", "set_app_theme", "*", "?", "version"},
       {13, 6, 12, 5, 2, 7, 9}},
      {"core:event", {"emit", "emit_to", "listen", "unlisten"}, {2, 3, 0, 1}},
      {"core:image", {"from_bytes", "from_path", "new", "rgba", "size"}, {2, 0, 1, 3, 4}},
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
        "*",
        "*",
        "*",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"},
       {7, 0, 9, 3, 10, 11, 6, 2, 8, 1, 13, 15, 21, 20, 5, 18, 12, 16, 14, 4, 17, 19}},
      {"core:path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "*"},
       {7, 6, 5, 4, 1, 2, 0, 3}},
      {"core:resources", {"close"}, {0}},
      {"core:tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "*", "set_menu", "*", "*", "set_title",
        "set_tooltip", "set_visible"},
       {1, 0, 2, 3, 5, 9, 8, 10, 7, 4, 6}},
      {"core:webview",
       {"*", "create_webview", "*", "*", "*", "print", "reparent", "*", "*", "*", "*", "*", "*",
        "webview_close", "webview_hide", "*", "webview_show", "webview_size"},
       {3, 15, 17, 4}},
      {"dialog", {"ask", "confirm", "message", "open", "save"}, {0, 1, 2, 4, 3}},
      {"shell", {"execute", "kill", "open", "spawn", "stdin_write"}, {2}},
  };
  return cases;
}

const std::vector<std::string> kNamedWindowCommands = {"center",          "close",
                                                       "create",          "current_monitor",
                                                       "cursor_position", "destroy",
                                                       "get_all_windows", "hide",
                                                       "inner_position",  "inner_size",
                                                       "is_closable",     "is_decorated",
                                                       "is_enabled",      "is_focused",
                                                       "is_fullscreen",   "is_maximizable",
                                                       "is_maximized",    "is_minimizable",
                                                       "is_minimized",    "is_resizable",
                                                       "is_visible",      "maximize",
                                                       "minimize",        "outer_position",
                                                       "outer_size",      "primary_monitor",
                                                       "scale_factor",    "set_badge_count",
                                                       "set_badge_label", "set_closable",
                                                       "set_cursor_grab", "set_cursor_icon",
                                                       "set_decorations", "set_effects",
                                                       "set_enabled",     "set_focus",
                                                       "set_focusable",   "set_fullscreen",
                                                       "set_icon",        "set_max_size",
                                                       "set_maximizable", "set_min_size",
                                                       "set_minimizable", "set_position",
                                                       "set_resizable",   "set_shadow",
                                                       "set_size",        "set_theme",
                                                       "set_title",       "show",
                                                       "start_dragging",  "theme",
                                                       "title",           "toggle_maximize",
                                                       "unmaximize",      "unminimize"};

bool is_open_name(const std::string& command) {
  return command.size() >= 16 && command.size() <= 29;
}

// Every command's allow and deny entries, nothing else, in the fixed form.
void expect_permissions_of(const PermissionManifest& manifest,
                           const std::vector<std::string>& commands) {
  ASSERT_EQ(manifest.permissions.size(), 2 * commands.size());
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    auto allow = manifest.permissions.find(allow_identifier(command));
    auto deny = manifest.permissions.find(deny_identifier(command));
    ASSERT_NE(allow, manifest.permissions.end());
    ASSERT_NE(deny, manifest.permissions.end());
    EXPECT_EQ(allow->second.identifier, allow->first);
    EXPECT_EQ(allow->second.allowed_commands, std::vector<std::string>{command});
    EXPECT_TRUE(allow->second.denied_commands.empty());
    EXPECT_EQ(deny->second.identifier, deny->first);
    EXPECT_TRUE(deny->second.allowed_commands.empty());
    EXPECT_EQ(deny->second.denied_commands, std::vector<std::string>{command});
    for (const PermissionEntry* e : {&allow->second, &deny->second}) {
      EXPECT_FALSE(e->description || e->allowed_scope || e->denied_scope || e->platforms ||
                   e->version);
    }
  }
  EXPECT_TRUE(manifest.permission_sets.empty());
  EXPECT_FALSE(manifest.global_scope_schema);
  ASSERT_TRUE(manifest.default_set);
  EXPECT_EQ(manifest.default_set->identifier, "default");
  EXPECT_EQ(manifest.default_set->description, "");
}

TEST(PermissionManifests, TwelveManifestsInByteOrderHolding338Permissions) {
  ManifestMap manifests = build_permission_manifests();
  std::vector<std::string> names;
  std::size_t permissions = 0;
  for (const auto& [name, manifest] : manifests) {
    names.push_back(name);
    permissions += manifest.permissions.size();
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"core", "core:app", "core:event", "core:image", "core:menu",
                                      "core:path", "core:resources", "core:tray", "core:webview",
                                      "core:window", "dialog", "shell"}));
  EXPECT_EQ(permissions, 338u);
}

TEST(PermissionManifests, IdentifiersDashTheCommandName) {
  EXPECT_EQ(allow_identifier("emit_to"), "allow-emit-to");
  EXPECT_EQ(deny_identifier("set_as_app_menu"), "deny-set-as-app-menu");
  EXPECT_EQ(allow_identifier("new"), "allow-new");
}

TEST(PermissionManifests, CoreHasNoPermissionsAndNamesTheGroupDefaults) {
  ManifestMap manifests = build_permission_manifests();
  const PermissionManifest& core = manifests.at("core");
  EXPECT_TRUE(core.permissions.empty());
  ASSERT_TRUE(core.default_set);
  EXPECT_EQ(core.default_set->description, "");
  std::set<std::string> members(core.default_set->members.begin(), core.default_set->members.end());
  EXPECT_EQ(core.default_set->members.size(), 9u);
  EXPECT_EQ(members, (std::set<std::string>{
                         "core:app:default", "core:event:default", "core:image:default",
                         "core:menu:default", "core:path:default", "core:resources:default",
                         "core:tray:default", "core:webview:default", "core:window:default"}));
}

TEST(PermissionManifests, GroupsHaveTheirCommandsInPlaceAndTheirDefaultOrder) {
  ManifestMap manifests = build_permission_manifests();
  std::size_t open_names = 0;
  for (const GroupCase& c : group_cases()) {
    SCOPED_TRACE(c.name);
    const PermissionManifest& manifest = manifests.at(c.name);
    std::vector<std::string> commands = manifest_commands(manifest);
    ASSERT_EQ(commands.size(), c.commands.size());
    for (std::size_t i = 0; i < commands.size(); ++i) {
      if (c.commands[i] == "*") {
        EXPECT_TRUE(is_open_name(commands[i])) << commands[i];
        ++open_names;
      } else if (c.commands[i] == "?") {
        ++open_names;
      } else {
        EXPECT_EQ(commands[i], c.commands[i]) << "at " << i;
      }
    }
    expect_permissions_of(manifest, commands);
    std::vector<std::string> expected_default;
    for (std::size_t index : c.default_set)
      expected_default.push_back(allow_identifier(commands[index]));
    EXPECT_EQ(manifest.default_set->members, expected_default);
  }
  EXPECT_EQ(open_names, 24u);  // with the 20 of core:window: 44
}

TEST(PermissionManifests, WindowHasItsNamedCommandsAmongSeventySix) {
  ManifestMap manifests = build_permission_manifests();
  const PermissionManifest& window = manifests.at("core:window");
  std::vector<std::string> commands = manifest_commands(window);
  ASSERT_EQ(commands.size(), 76u);
  std::vector<std::string> further;
  for (const std::string& command : commands) {
    bool named =
        std::binary_search(kNamedWindowCommands.begin(), kNamedWindowCommands.end(), command);
    if (!named) further.push_back(command);
  }
  ASSERT_EQ(further.size(), 20u);
  for (const std::string& command : further) EXPECT_TRUE(is_open_name(command)) << command;
  expect_permissions_of(window, commands);

  const std::vector<std::string>& members = window.default_set->members;
  ASSERT_EQ(members.size(), 26u);
  const char* first_twenty[] = {
      "get_all_windows", "scale_factor",  "inner_position", "outer_position",  "inner_size",
      "outer_size",      "is_fullscreen", "is_minimized",   "is_maximized",    "is_focused",
      "is_decorated",    "is_resizable",  "is_maximizable", "is_minimizable",  "is_closable",
      "is_visible",      "is_enabled",    "title",          "current_monitor", "primary_monitor"};
  for (std::size_t i = 0; i < 20; ++i) EXPECT_EQ(members[i], allow_identifier(first_twenty[i]));
  EXPECT_EQ(members[22], "allow-cursor-position");
  EXPECT_EQ(members[23], "allow-theme");
  std::set<std::string> further_allows;
  for (const std::string& command : further) further_allows.insert(allow_identifier(command));
  for (std::size_t i : {20, 21, 24, 25}) EXPECT_TRUE(further_allows.contains(members[i])) << i;
  EXPECT_EQ(std::set<std::string>(members.begin(), members.end()).size(), 26u);
}

TEST(PermissionManifests, NoDefaultSetHoldsADenyPermission) {
  for (const auto& [name, manifest] : build_permission_manifests()) {
    ASSERT_TRUE(manifest.default_set) << name;
    for (const std::string& member : manifest.default_set->members)
      EXPECT_FALSE(member.starts_with("deny-")) << name << " " << member;
  }
}

TEST(PermissionManifests, InsertsHandBackWhatTheyReplace) {
  std::map<std::string, PermissionEntry> permissions;
  PermissionEntry first, second;
  first.identifier = "allow-x";
  second.identifier = "second";
  EXPECT_FALSE(permission_map_insert(permissions, "allow-x", first));
  auto replaced = permission_map_insert(permissions, "allow-x", second);
  ASSERT_TRUE(replaced);
  EXPECT_EQ(replaced->identifier, "allow-x");
  EXPECT_EQ(permissions.at("allow-x").identifier, "second");

  ManifestMap manifests;
  EXPECT_FALSE(manifest_map_insert(manifests, "shell", PermissionManifest{}));
  EXPECT_TRUE(manifest_map_insert(manifests, "shell", PermissionManifest{}));
  EXPECT_EQ(manifests.size(), 1u);
}

}  // namespace
}  // namespace launcher::context
