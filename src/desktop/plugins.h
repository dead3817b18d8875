// The two plugins the launcher registers: native dialogs, and the shell. Links are opened by
// the "open_external" command through the system's link opener, not by the plugin.
#pragma once

#include <optional>
#include <string>

#include "desktop/app.h"

namespace launcher::desktop {

class DialogPlugin : public Plugin {
 public:
  std::string name() const override { return "dialog"; }
  Status setup(Backend& backend, const nlohmann::json& config) override;

  // Shows a folder dialog that starts in `start` (used as given) and waits until it is
  // closed: the chosen folder, or none when cancelled. Call from the blocking pool.
  std::optional<std::string> pick_folder_blocking(std::optional<std::string> start) const;

 private:
  Backend* backend_ = nullptr;
};

class ShellPlugin : public Plugin {
 public:
  std::string name() const override { return "shell"; }
  Status setup(Backend& backend, const nlohmann::json& config) override;

  // The plugin's configuration (for the launcher {"open": true}).
  const nlohmann::json& config() const { return config_; }

 private:
  nlohmann::json config_;
};

}  // namespace launcher::desktop
