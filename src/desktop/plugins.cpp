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

Status ShellPlugin::setup(Backend&, const nlohmann::json& config) {
  config_ = config;
  return {};
}

}  // namespace launcher::desktop
