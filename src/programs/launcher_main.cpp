// The launcher: the real window on GTK and WebKitGTK.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "commands/commands.h"
#include "context/app_config.h"
#include "desktop/gtk/gtk_backend.h"
#include "programs/launcher_options.h"
#include "shell/startup.h"

namespace {

// With LAUNCHER_STARTUP_TRACE naming a file, the launcher notes there when the first command
// of a page arrives: "first-command <name> <seconds since 1970>". The window-start benchmark
// reads it; nothing else changes.
launcher::desktop::InvokeHandler traced(launcher::desktop::InvokeHandler handler) {
  const char* file = std::getenv("LAUNCHER_STARTUP_TRACE");
  if (file == nullptr || *file == '\0') return handler;
  auto noted = std::make_shared<std::atomic<bool>>(false);
  return [handler = std::move(handler), path = std::string(file),
          noted](launcher::desktop::CommandRequest& request) {
    if (!noted->exchange(true)) {
      const double now =
          std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
              .count();
      char stamp[32];
      std::snprintf(stamp, sizeof stamp, "%.6f", now);
      std::ofstream(path, std::ios::app)
          << "first-command " << request.name() << ' ' << stamp << '\n';
    }
    return handler(request);
  };
}

}  // namespace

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
      traced(launcher::commands::app_invoke_entry));
}
