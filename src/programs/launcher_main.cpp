// The launcher: the real window on GTK and WebKitGTK.
#include <cstdio>
#include <string_view>
#include <vector>

#include "commands/commands.h"
#include "context/app_config.h"
#include "desktop/gtk/gtk_backend.h"
#include "programs/launcher_options.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto options = launcher::programs::parse_launcher_options(args);
  if (!options.ok()) {
    std::fprintf(stderr, "launcher: %s\n%s", options.error().short_text().c_str(),
                 launcher::programs::launcher_usage().c_str());
    return 2;
  }
  if (options->help) {
    std::fputs(launcher::programs::launcher_usage().c_str(), stdout);
    return 0;
  }
  launcher::desktop::GtkOptions gtk_options;
  gtk_options.automation = options->automation;
  gtk_options.application_name = std::string(launcher::context::kProductName);
  launcher::shell::run_app(
      [gtk_options]() -> launcher::Result<std::shared_ptr<launcher::desktop::Backend>> {
        auto gtk = launcher::desktop::GtkBackend::create(gtk_options);
        if (!gtk.ok()) return std::move(gtk).error();
        return std::shared_ptr<launcher::desktop::Backend>(std::move(*gtk));
      },
      launcher::commands::app_invoke_entry);
}
