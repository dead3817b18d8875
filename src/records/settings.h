// The launcher's settings: stored in the settings file, sent to and received from the front end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "records/record.h"

namespace launcher {

struct Settings {
  std::string language;
  std::string game_directory;
  std::string java_path;
  std::uint32_t ram_mb = 0;
  bool auto_ram = false;
  std::string theme;
  bool hide_launcher_while_in_game = false;
  bool close_to_tray = false;
  bool java_console_on_launch = false;

  bool operator==(const Settings&) const = default;
};
LAUNCHER_RECORD(Settings);

// The whole record used when the settings file is absent. Differs from the per-key defaults
// (what a file lacking a key reads as) in auto_ram and hide_launcher_while_in_game.
Settings default_settings();

// The game folder under the application-data folder, or the bare folder name (relative to
// the working directory) without one. Not created here.
std::string default_game_directory();
std::string game_directory_under(const std::optional<std::filesystem::path>& app_data);
std::string default_java_path();
std::string default_theme();

}  // namespace launcher
