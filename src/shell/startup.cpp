#include "shell/startup.h"

#include <cstdio>
#include <cstdlib>

#include "desktop/plugins.h"
#include "platform/protected_data.h"
#include "records/data_store.h"
#include "shell/env_files.h"
#include "shell/log.h"
#include "shell/state.h"

namespace launcher::shell {

namespace {

// The embedded front end as the asset protocol sees it.
class ContextAssets : public desktop::AssetSource {
 public:
  explicit ContextAssets(std::unique_ptr<const context::EmbeddedAssets> assets)
      : assets_(std::move(assets)) {}

  std::optional<desktop::Asset> find(std::string_view path) const override {
    if (!assets_) return std::nullopt;
    const context::EmbeddedAsset* asset = assets_->find("/" + std::string(path));
    if (asset == nullptr) return std::nullopt;
    return desktop::Asset{
        std::string_view(reinterpret_cast<const char*>(asset->bytes.data()), asset->bytes.size()),
        asset->content_type};
  }

  std::vector<desktop::CspHash> csp_hashes(std::string_view path) const override {
    std::vector<desktop::CspHash> out;
    if (!assets_) return out;
    auto add = [&](const context::CspHash& hash) {
      out.push_back({hash.directive == "style-src" ? desktop::CspHash::Kind::Style
                                                   : desktop::CspHash::Kind::Script,
                     "'" + std::string(hash.source) + "'"});
    };
    for (const auto& hash : assets_->global_csp_hashes) add(hash);
    auto page = assets_->page_csp_hashes.find("/" + std::string(path));
    if (page != assets_->page_csp_hashes.end())
      for (const auto& hash : page->second) add(hash);
    return out;
  }

 private:
  std::unique_ptr<const context::EmbeddedAssets> assets_;
};

[[noreturn]] void fatal(std::string text, int status) {
  text += "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  std::_Exit(status);
}

}  // namespace

desktop::AppDescription describe_app(context::AppContext context) {
  desktop::AppDescription d;
  d.version = context.package_info.version.to_string();
  d.application_id = context.config.identifier;
  for (auto& window : context.config.app.windows)
    if (window.create) d.windows.push_back(std::move(window));
  const context::IconImage& icon = context.default_window_icon;
  d.window_icon = desktop::IconImage{
      std::string_view(reinterpret_cast<const char*>(icon.rgba.data()), icon.rgba.size()),
      icon.width, icon.height};
  d.assets = std::make_shared<ContextAssets>(std::move(context.assets));
  for (auto& [name, config] : context.config.plugins) d.plugin_config[name] = config;
  auto authority = std::make_shared<context::AccessAuthority>(std::move(context.authority));
  d.plugin_access = [authority](std::string_view plugin, std::string_view command,
                                std::string_view) {
    return authority->check_command("plugin:" + std::string(plugin) + "|" + std::string(command));
  };
  return d;
}

Settings startup_settings() {
  auto loaded = load_settings_file(kSettingsFileName);
  if (loaded.ok() && loaded->has_value()) return std::move(**loaded);
  return default_settings();  // missing or unreadable: silently the defaults
}

Status setup_app(desktop::AppHandle& app) {
  init_log(app);
  return {};
}

Result<desktop::App> prepare_app(const BackendFactory& make_backend,
                                 desktop::InvokeHandler handler) {
  load_env_files();
  // What the key file's checks repaired goes to the log.
  platform::set_data_protection_notice([](std::string text) { log_line(std::move(text)); });
  Settings settings = startup_settings();
  desktop::Builder builder;
  builder.plugin(std::make_unique<desktop::DialogPlugin>());
  builder.plugin(std::make_unique<desktop::ShellPlugin>());
  builder.manage(setup_services(std::move(settings)));
  builder.invoke_handler(std::move(handler));
  builder.setup(setup_app);
  context::AppContext context = context::app_context_entry(context::embedded_assets());
  LAUNCHER_TRY_ASSIGN(auto backend, make_backend());
  return builder.build(describe_app(std::move(context)), std::move(backend));
}

void run_app(const BackendFactory& make_backend, desktop::InvokeHandler handler) {
  auto app = prepare_app(make_backend, std::move(handler));
  if (!app.ok()) fatal(std::string(kBuildFailedText) + app.error().full_text(), EXIT_FAILURE);
  int code = app->run();
  std::fflush(stdout);
  std::fflush(stderr);
  // Detached tasks may still run; end without running static destructors under them.
  std::_Exit(code);
}

}  // namespace launcher::shell
