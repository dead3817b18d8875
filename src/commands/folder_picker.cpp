#include "commands/folder_picker.h"

#include "desktop/plugins.h"

namespace launcher::commands {

std::optional<std::string> pick_directory_blocking(desktop::AppHandle app,
                                                   std::optional<std::string> start) {
  const auto* dialogs = app.plugin<desktop::DialogPlugin>();
  if (dialogs == nullptr) return std::nullopt;
  return dialogs->pick_folder_blocking(std::move(start));
}

std::optional<std::string> pick_directory(const desktop::AppHandle& app,
                                          std::optional<std::string> start) {
  return app.runtime()
      .spawn_blocking([app, start = std::move(start)]() mutable {
        return pick_directory_blocking(std::move(app), std::move(start));
      })
      .get();
}

}  // namespace launcher::commands
