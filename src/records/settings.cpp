#include "records/settings.h"

#include "platform/folders.h"

namespace launcher {

namespace {

constexpr char kGameFolderName[] = ".plovark";

}  // namespace

LAUNCHER_RECORD(Settings) {
  static const RecordSpec spec = record<Settings>(
      "Settings", field("language", &Settings::language).default_value("ru"),
      field("gameDirectory", &Settings::game_directory).default_from(default_game_directory),
      field("javaPath", &Settings::java_path).default_from(default_java_path),
      field("ramMb", &Settings::ram_mb).default_value(4096),
      field("autoRam", &Settings::auto_ram).default_value(false),
      field("theme", &Settings::theme).default_from(default_theme),
      field("hideLauncherWhileInGame", &Settings::hide_launcher_while_in_game).default_value(false),
      field("closeToTray", &Settings::close_to_tray).default_value(false),
      field("javaConsoleOnLaunch", &Settings::java_console_on_launch).default_value(false));
  return spec;
}

Settings default_settings() {
  Settings s;
  s.language = "ru";
  s.game_directory = default_game_directory();
  s.java_path = default_java_path();
  s.ram_mb = 4096;
  s.auto_ram = true;
  s.theme = default_theme();
  s.hide_launcher_while_in_game = true;
  s.close_to_tray = false;
  s.java_console_on_launch = false;
  return s;
}

std::string game_directory_under(const std::optional<std::filesystem::path>& app_data) {
  return path_display(app_data.value_or(std::filesystem::path()) / kGameFolderName);
}

std::string default_game_directory() {
  return game_directory_under(platform::user_folders().data);
}

std::string default_java_path() {
  return "javaw.exe";
}

std::string default_theme() {
  return "plovark-dark";
}

}  // namespace launcher
