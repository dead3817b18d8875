// The application's fixed configuration: identity, windows, packaging, plugin settings,
// and the package information kept beside it. Every value is a constant of the program.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "context/semantic_version.h"

namespace launcher::context {

inline constexpr std::string_view kProductName = "Plovark Launcher";
inline constexpr std::string_view kAppVersion = "0.2.0";
inline constexpr std::string_view kAppIdentifier = "ru.plovark.mc.launcher";
inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kConsoleWindowLabel = "debug-console";
// The page both windows open; the embedded asset under "/" + this path.
inline constexpr std::string_view kAppPage = "index.html";
inline constexpr std::string_view kConsoleWindowTitle = "Plovark Debug Console";
// Where the front end's files come from; the pages themselves are served from the
// embedded asset table.
inline constexpr std::string_view kFrontendLocation = "../dist";
inline constexpr std::string_view kBundleIcon = "icons/icon.ico";

// A window's `url` option: an external URL (or a custom-protocol page), or a page path
// inside the embedded assets.
struct WindowUrl {
  enum class Kind { AppPage, External };
  Kind kind = Kind::AppPage;
  std::string value;
};
// A text that does not parse as a URL ("scheme:...") is an application page path.
WindowUrl window_url_from_text(std::string_view text);

enum class WindowTheme { Light, Dark };
enum class TitleBarStyle { Visible, Transparent, Overlay };

// One window, by the framework's window-option keys; defaults are the framework's.
struct WindowOptions {
  std::string label = "main";
  WindowUrl url;
  std::string title;
  double width = 800.0;
  double height = 600.0;
  std::optional<double> x, y;
  std::optional<double> min_width, min_height, max_width, max_height;
  bool create = true;
  bool center = false;
  bool visible = true;
  bool decorations = true;
  bool transparent = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool focus = true;
  bool focusable = true;
  bool shadow = true;
  bool drag_drop_enabled = true;
  bool fullscreen = false;
  bool maximized = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool skip_taskbar = false;
  bool hidden_title = false;
  bool incognito = false;
  std::optional<std::string> user_agent;
  std::optional<std::string> window_classname;
  std::optional<std::string> parent;
  std::optional<WindowTheme> theme;
  std::optional<bool> prevent_overflow;
  TitleBarStyle title_bar_style = TitleBarStyle::Visible;
};

// The page path of the embedded assets a window opens; empty for an external URL.
std::string app_page_path(const WindowOptions& window);

struct AppSection {
  std::vector<WindowOptions> windows;  // created at start-up in this order
};

struct BundleSection {
  std::vector<std::string> icons;
};

// Plugin name to its JSON configuration.
using PluginConfig = std::unordered_map<std::string, nlohmann::json>;

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  AppSection app;
  std::string frontend_location;
  BundleSection bundle;
  PluginConfig plugins;
};

struct PackageInfo {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string binary_name;
};

// Inserts `value` under `key` in a JSON object; returns the value it replaced, if any.
std::optional<nlohmann::json> json_object_insert(nlohmann::json& object, std::string key,
                                                 nlohmann::json value);
// Inserts a plugin's configuration; returns the configuration it replaced, if any.
std::optional<nlohmann::json> plugin_config_insert(PluginConfig& plugins, std::string name,
                                                   nlohmann::json value);

// The configuration with the "main" and "debug-console" windows.
AppConfig make_app_config();
// Fails only if the built-in version text is not a semantic version.
Result<PackageInfo> make_package_info();

}  // namespace launcher::context
