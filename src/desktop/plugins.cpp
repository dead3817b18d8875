#include "desktop/plugins.h"

namespace launcher::desktop {

Status DialogPlugin::setup(Backend& backend, const nlohmann::json&) {
  backend_ = &backend;
  return {};
}

std::optional<std::string> DialogPlugin::pick_folder_blocking(
    std::optional<std::string> start) const {
  if (!backend_) return std::nullopt;
  return backend_->pick_folder(std::move(start));
}

Status ShellPlugin::setup(Backend& backend, const nlohmann::json& config) {
  backend_ = &backend;
  config_ = config;
  return {};
}

Status ShellPlugin::open(const std::string& url) const {
  if (!backend_) return Error("the shell plugin is not set up");
  return backend_->open_url(url);
}

}  // namespace launcher::desktop
