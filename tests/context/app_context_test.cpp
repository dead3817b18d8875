#include "context/app_context.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "platform/thread.h"

namespace launcher::context {
namespace {

TEST(AppContext, HoldsTheConfigurationAndGrantsNothing) {
  EmbeddedAssets assets = embedded_assets();
  const EmbeddedAsset* table = assets.assets.data();
  Result<AppContext> built = build_app_context(std::move(assets));
  ASSERT_TRUE(built.ok()) << built.error().full_text();
  AppContext& context = built.value();

  EXPECT_EQ(context.config.app.windows.size(), 2u);
  EXPECT_EQ(context.package_info.version.to_string(), "0.2.0");
  EXPECT_FALSE(context.app_icon);
  EXPECT_FALSE(context.extra_list);
  ASSERT_TRUE(context.assets);
  EXPECT_EQ(context.assets->assets.data(), table);  // the table moved in, not a copy

  EXPECT_EQ(context.authority.manifests().size(), 12u);
  EXPECT_TRUE(context.authority.resolved_access().allowed_commands.empty());
  EXPECT_TRUE(context.authority.resolved_access().denied_commands.empty());
  EXPECT_FALSE(context.authority.check_command("plugin:shell|open").ok());
  EXPECT_TRUE(context.authority.check_command("get_app_version").ok());
}

TEST(AppContext, DefaultWindowIconIs32By32ConstantPixels) {
  IconImage icon = default_window_icon();
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  EXPECT_EQ(icon.rgba.size(), 4096u);
  EXPECT_EQ(default_window_icon().rgba.data(), icon.rgba.data());  // one block, never copied

  Result<AppContext> built = build_app_context(EmbeddedAssets{});
  ASSERT_TRUE(built.ok());
  EXPECT_EQ(built->default_window_icon.rgba.data(), icon.rgba.data());
  EXPECT_EQ(built->default_window_icon.width, 32u);

  // A picture, not a blank: some pixels opaque, the corners transparent.
  std::set<std::uint32_t> colours;
  for (std::size_t i = 0; i < icon.rgba.size(); i += 4)
    colours.insert(std::uint32_t{icon.rgba[i]} << 24 | icon.rgba[i + 1] << 16 |
                   icon.rgba[i + 2] << 8 | icon.rgba[i + 3]);
  EXPECT_GT(colours.size(), 2u);
  EXPECT_EQ(icon.rgba[3], 0u);
}

TEST(ContextBuilderThread, BuildsOnANamedThreadWithAnEightMiBStack) {
  std::string name;
  std::size_t stack = 0;
  std::size_t assets_seen = 0;
  AppContext context = run_context_builder_thread(embedded_assets(), [&](EmbeddedAssets assets) {
    name = platform::current_thread_name();
    stack = platform::current_thread_stack_size();
    assets_seen = assets.assets.size();
    return build_app_context(std::move(assets));
  });
  EXPECT_EQ(kContextBuilderThreadName.size(), 32u);
  EXPECT_EQ(name, kContextBuilderThreadName.substr(0, 15));
  EXPECT_EQ(stack, 8u * 1024 * 1024);
  EXPECT_EQ(assets_seen, embedded_assets().assets.size());
  ASSERT_TRUE(context.assets);
  EXPECT_EQ(context.assets->assets.size(), embedded_assets().assets.size());
  EXPECT_EQ(context.assets->global_csp_hashes.size(), embedded_assets().global_csp_hashes.size());
  EXPECT_TRUE(context.assets->page_csp_hashes.empty());
}

TEST(ContextBuilderThread, EntryBuildsTheProgramsContext) {
  AppContext context = app_context_entry(embedded_assets());
  EXPECT_EQ(context.config.product_name, kProductName);
  EXPECT_EQ(context.authority.manifests().size(), 12u);
}

// The builder's failure ends the process: the fixed text on standard error, status 101.
TEST(ContextBuilderThreadDeathTest, AFailingBuilderEndsTheProcessWith101) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EQ(kContextBuildFailedText.size(), 55u);
  const std::string text(kContextBuildFailedText);
  // The whole of standard error is the text.
  const std::string whole = "^" + text.substr(0, text.size() - 1) + "\n$";
  ContextBuilder failing = [](EmbeddedAssets) -> Result<AppContext> {
    return Error("not a semantic version: \"0.2\"");
  };
  EXPECT_EXIT(run_context_builder_thread(embedded_assets(), failing),
              ::testing::ExitedWithCode(101), whole);
  ContextBuilder throwing = [](EmbeddedAssets) -> Result<AppContext> { throw std::bad_alloc(); };
  EXPECT_EXIT(run_context_builder_thread(embedded_assets(), throwing),
              ::testing::ExitedWithCode(101), whole);
}

TEST(ContextBuilderThread, FixedTextsHaveTheirLengths) {
  EXPECT_EQ(kContextThreadStartFailedText.size(), 39u);
  EXPECT_EQ(kContextBuilderStackBytes, 8388608u);
}

}  // namespace
}  // namespace launcher::context
