#include "shell/startup.h"

#include <gtest/gtest.h>

#include "context/embedded_assets.h"
#include "desktop/assets.h"

namespace launcher::shell {
namespace {

TEST(Startup, TheDesktopLayerStartsFromTheApplicationContext) {
  auto built = context::build_app_context(context::embedded_assets());
  ASSERT_TRUE(built.ok());
  desktop::AppDescription d = describe_app(std::move(*built));
  EXPECT_EQ(d.version, "0.2.0");
  EXPECT_EQ(d.application_id, "ru.plovark.mc.launcher");
  ASSERT_EQ(d.windows.size(), 2u);
  const auto& main = d.windows[0];
  const auto& console = d.windows[1];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(console.label, "debug-console");
  EXPECT_EQ(context::app_page_path(main), context::app_page_path(console));
  EXPECT_TRUE(main.visible && !main.decorations && main.transparent && !main.resizable);
  EXPECT_TRUE(!console.visible && console.decorations && !console.transparent && console.resizable);
  ASSERT_TRUE(d.window_icon.has_value());
  EXPECT_EQ(d.window_icon->rgba.size(), 32u * 32u * 4u);
  EXPECT_EQ(d.plugin_config.at("shell"), nlohmann::json({{"open", true}}));

  // The page is served from the embedded assets; its policy admits the table's inline
  // hashes (the page has none today) and never inline code as such.
  desktop::AssetResponse page =
      desktop::serve_asset(d.assets.get(), "/" + context::app_page_path(main));
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.mime_type, "text/html");
  for (const auto& hash : context::embedded_assets().global_csp_hashes)
    EXPECT_NE(page.content_security_policy.find("'" + std::string(hash.source) + "'"),
              std::string::npos)
        << page.content_security_policy;
  EXPECT_EQ(page.content_security_policy.find("unsafe-inline"), std::string::npos)
      << page.content_security_policy;
  EXPECT_EQ(desktop::serve_asset(d.assets.get(), "/nothing.js").status, 404);

  // No plugin command is granted.
  ASSERT_TRUE(d.plugin_access);
  EXPECT_FALSE(d.plugin_access("window", "close", "main").ok());
  EXPECT_FALSE(d.plugin_access("dialog", "open", "main").ok());
}

}  // namespace
}  // namespace launcher::shell
