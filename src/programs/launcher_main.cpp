// The launcher: the real window on GTK and WebKitGTK.
#include "commands/commands.h"
#include "desktop/gtk/gtk_backend.h"
#include "shell/startup.h"

int main() {
  launcher::shell::run_app(
      []() -> launcher::Result<std::shared_ptr<launcher::desktop::Backend>> {
        auto gtk = launcher::desktop::GtkBackend::create();
        if (!gtk.ok()) return std::move(gtk).error();
        return std::shared_ptr<launcher::desktop::Backend>(std::move(*gtk));
      },
      launcher::commands::app_invoke_entry);
}
