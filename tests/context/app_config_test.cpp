#include "context/app_config.h"

#include <gtest/gtest.h>

namespace launcher::context {
namespace {

TEST(AppConfig, IdentityTextsHaveTheirLengths) {
  AppConfig config = make_app_config();
  EXPECT_EQ(config.product_name.size(), 16u);
  EXPECT_EQ(config.version, "0.2.0");
  EXPECT_EQ(config.identifier.size(), 22u);
  EXPECT_TRUE(config.identifier.ends_with("launcher"));
  EXPECT_EQ(config.frontend_location.size(), 7u);
  EXPECT_EQ(config.bundle.icons, std::vector<std::string>{"icons/icon.ico"});
}

TEST(AppConfig, TwoWindowsMainFirstOnTheSamePage) {
  AppConfig config = make_app_config();
  ASSERT_EQ(config.app.windows.size(), 2u);
  const WindowOptions& main = config.app.windows[0];
  const WindowOptions& console = config.app.windows[1];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(console.label, "debug-console");

  EXPECT_EQ(main.url.kind, WindowUrl::Kind::AppPage);
  EXPECT_EQ(main.url.value.size(), 10u);
  EXPECT_EQ(console.url.kind, main.url.kind);
  EXPECT_EQ(console.url.value, main.url.value);

  EXPECT_EQ(main.title, config.product_name);
  EXPECT_EQ(console.title.size(), 21u);
  EXPECT_TRUE(console.title.ends_with(" Console"));
  EXPECT_TRUE(main.width != console.width || main.height != console.height);
}

TEST(AppConfig, WindowsDifferInExactlyFourOptionsBesidesLabelTitleAndSize) {
  AppConfig config = make_app_config();
  const WindowOptions& main = config.app.windows[0];
  const WindowOptions& console = config.app.windows[1];

  // Shown at once, frameless, transparent, fixed size; the console is an ordinary
  // window created hidden.
  EXPECT_TRUE(main.visible);
  EXPECT_FALSE(main.decorations);
  EXPECT_TRUE(main.transparent);
  EXPECT_FALSE(main.resizable);
  EXPECT_FALSE(console.visible);
  EXPECT_TRUE(console.decorations);
  EXPECT_FALSE(console.transparent);
  EXPECT_TRUE(console.resizable);

  // Everything else is the same once those four, label, title and size are aligned.
  WindowOptions aligned = console;
  aligned.label = main.label;
  aligned.title = main.title;
  aligned.width = main.width;
  aligned.height = main.height;
  aligned.visible = main.visible;
  aligned.decorations = main.decorations;
  aligned.transparent = main.transparent;
  aligned.resizable = main.resizable;
  auto fields = [](const WindowOptions& w) {
    return std::tuple(w.label, w.url.kind, w.url.value, w.title, w.width, w.height, w.x, w.y,
                      w.min_width, w.min_height, w.max_width, w.max_height, w.create, w.center,
                      w.visible, w.decorations, w.transparent, w.resizable, w.maximizable,
                      w.minimizable, w.closable, w.focus, w.focusable, w.shadow,
                      w.drag_drop_enabled, w.fullscreen, w.maximized, w.always_on_top,
                      w.always_on_bottom, w.skip_taskbar, w.hidden_title, w.incognito, w.user_agent,
                      w.window_classname, w.parent, w.theme, w.prevent_overflow, w.title_bar_style);
  };
  EXPECT_TRUE(fields(aligned) == fields(main));

  // The shared values of the table.
  for (const WindowOptions& w : config.app.windows) {
    SCOPED_TRACE(w.label);
    EXPECT_TRUE(w.create && w.center && w.maximizable && w.minimizable && w.closable);
    EXPECT_TRUE(w.focus && w.focusable && w.shadow && w.drag_drop_enabled);
    EXPECT_FALSE(w.fullscreen || w.maximized || w.always_on_top || w.always_on_bottom ||
                 w.skip_taskbar || w.hidden_title || w.incognito);
    EXPECT_FALSE(w.x || w.y || w.min_width || w.min_height || w.max_width || w.max_height);
    EXPECT_FALSE(w.user_agent || w.window_classname || w.parent || w.theme || w.prevent_overflow);
    EXPECT_EQ(w.title_bar_style, TitleBarStyle::Visible);
  }
}

TEST(AppConfig, OnlyTheShellPluginIsConfigured) {
  AppConfig config = make_app_config();
  ASSERT_EQ(config.plugins.size(), 1u);
  ASSERT_TRUE(config.plugins.contains("shell"));
  EXPECT_EQ(config.plugins.at("shell"), nlohmann::json({{"open", true}}));
  EXPECT_FALSE(config.plugins.contains("dialog"));
}

TEST(AppConfig, InsertsHandBackWhatTheyReplace) {
  nlohmann::json object = nlohmann::json::object();
  EXPECT_FALSE(json_object_insert(object, "open", true));
  EXPECT_EQ(json_object_insert(object, "open", false), nlohmann::json(true));
  EXPECT_EQ(object, nlohmann::json({{"open", false}}));

  PluginConfig plugins;
  EXPECT_FALSE(plugin_config_insert(plugins, "shell", 1));
  EXPECT_EQ(plugin_config_insert(plugins, "shell", 2), nlohmann::json(1));
  EXPECT_EQ(plugins.at("shell"), nlohmann::json(2));
}

TEST(AppConfig, WindowUrlTellsPagesFromUrls) {
  struct Case {
    const char* text;
    WindowUrl::Kind kind;
  } cases[] = {
      {"index.html", WindowUrl::Kind::AppPage},
      {"pages/console.html", WindowUrl::Kind::AppPage},
      {"https://example.org/", WindowUrl::Kind::External},
      {"app://localhost/index.html", WindowUrl::Kind::External},
      {":nothing", WindowUrl::Kind::AppPage},
      {"1http://x", WindowUrl::Kind::AppPage},
  };
  for (const Case& c : cases) {
    WindowUrl url = window_url_from_text(c.text);
    EXPECT_EQ(url.kind, c.kind) << c.text;
    EXPECT_EQ(url.value, c.text);
  }
}

TEST(PackageInfo, NameVersionAndFixedTexts) {
  Result<PackageInfo> info = make_package_info();
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(info->name, std::string(kProductName));
  EXPECT_EQ(info->version.major, 0u);
  EXPECT_EQ(info->version.minor, 2u);
  EXPECT_EQ(info->version.patch, 0u);
  EXPECT_TRUE(info->version.pre_release.empty());
  EXPECT_TRUE(info->version.build.empty());
  EXPECT_EQ(info->version.to_string(), "0.2.0");
  EXPECT_EQ(info->authors.size(), 14u);
  EXPECT_EQ(info->description, "");
  EXPECT_EQ(info->binary_name.size(), 11u);
}

}  // namespace
}  // namespace launcher::context
