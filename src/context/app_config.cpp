#include "context/app_config.h"

#include <utility>

#include "context/map_insert.h"

namespace launcher::context {
namespace {

constexpr double kMainWidth = 1180.0;
constexpr double kMainHeight = 720.0;
constexpr double kConsoleWidth = 900.0;
constexpr double kConsoleHeight = 560.0;

constexpr std::string_view kPackageAuthors = "Plovark Studio";
constexpr std::string_view kPackageDescription = "";
constexpr std::string_view kPackageBinaryName = "plovark-app";

bool is_scheme_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '-' || c == '.';
}

// Both windows open the same page, shown centred, with the framework's other defaults.
WindowOptions base_window(std::string_view label, std::string_view title, double width,
                          double height) {
  WindowOptions w;
  w.label = std::string(label);
  w.url = window_url_from_text(kAppPage);
  w.title = std::string(title);
  w.width = width;
  w.height = height;
  w.create = true;
  w.center = true;
  return w;
}

}  // namespace

std::string app_page_path(const WindowOptions& window) {
  return window.url.kind == WindowUrl::Kind::AppPage ? window.url.value : std::string();
}

WindowUrl window_url_from_text(std::string_view text) {
  std::size_t colon = text.find(':');
  bool is_url = colon != std::string_view::npos && colon > 0 &&
                ((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z'));
  for (std::size_t i = 0; is_url && i < colon; ++i) is_url = is_scheme_char(text[i]);
  return {is_url ? WindowUrl::Kind::External : WindowUrl::Kind::AppPage, std::string(text)};
}

std::optional<nlohmann::json> json_object_insert(nlohmann::json& object, std::string key,
                                                 nlohmann::json value) {
  std::optional<nlohmann::json> replaced;
  if (auto it = object.find(key); it != object.end()) replaced = std::move(*it);
  object[std::move(key)] = std::move(value);
  return replaced;
}

std::optional<nlohmann::json> plugin_config_insert(PluginConfig& plugins, std::string name,
                                                   nlohmann::json value) {
  return detail::insert_replacing(plugins, std::move(name), std::move(value));
}

AppConfig make_app_config() {
  AppConfig config;
  config.product_name = std::string(kProductName);
  config.version = std::string(kAppVersion);
  config.identifier = std::string(kAppIdentifier);

  config.app.windows.reserve(2);
  // Frameless, transparent and fixed in size: the front end draws its own chrome.
  WindowOptions main = base_window(kMainWindowLabel, kProductName, kMainWidth, kMainHeight);
  main.visible = true;
  main.decorations = false;
  main.transparent = true;
  main.resizable = false;
  config.app.windows.push_back(std::move(main));
  // An ordinary window, created hidden and shown on demand.
  WindowOptions console =
      base_window(kConsoleWindowLabel, kConsoleWindowTitle, kConsoleWidth, kConsoleHeight);
  console.visible = false;
  console.decorations = true;
  console.transparent = false;
  console.resizable = true;
  config.app.windows.push_back(std::move(console));

  config.frontend_location = std::string(kFrontendLocation);
  config.bundle.icons = {std::string(kBundleIcon)};

  nlohmann::json shell = nlohmann::json::object();
  json_object_insert(shell, "open", true);
  plugin_config_insert(config.plugins, "shell", std::move(shell));
  return config;
}

Result<PackageInfo> make_package_info() {
  LAUNCHER_TRY_ASSIGN(SemanticVersion version, parse_semantic_version(kAppVersion));
  return PackageInfo{std::string(kProductName), std::move(version), std::string(kPackageAuthors),
                     std::string(kPackageDescription), std::string(kPackageBinaryName)};
}

}  // namespace launcher::context
