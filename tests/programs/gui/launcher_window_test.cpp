// The launcher's own start-up with the real window: the embedded front end loads, its
// page calls a command and shows the answer, and progress and log events reach the page.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "commands/commands.h"
#include "desktop/gtk/gtk_backend.h"
#include "shell/log.h"
#include "shell/progress.h"
#include "shell/startup.h"
#include "support/temp_dir.h"

namespace launcher::programs {
namespace {

using namespace std::chrono_literals;

std::string page(desktop::GtkBackend& gtk, const std::string& body) {
  auto result = gtk.call_page_function("main", body);
  if (result.wait_for(20s) != std::future_status::ready) return "<timeout>";
  auto value = result.get();
  return value.ok() ? *value : "<error: " + value.error().full_text() + ">";
}

std::string wait_for(desktop::GtkBackend& gtk, const std::string& body, const std::string& want) {
  std::string got;
  for (int i = 0; i < 200; ++i) {
    got = page(gtk, body);
    if (got == want) break;
    std::this_thread::sleep_for(100ms);
  }
  return got;
}

TEST(LauncherWindow, TheFrontEndTalksToTheShell) {
  launcher::testing::TempDir home;
  ::setenv("XDG_DATA_HOME", home.path().c_str(), 1);
  std::shared_ptr<desktop::GtkBackend> gtk;
  auto app = shell::prepare_app(
      [&]() -> Result<std::shared_ptr<desktop::Backend>> {
        auto created = desktop::GtkBackend::create();
        if (!created.ok()) return std::move(created).error();
        gtk = *created;
        return std::shared_ptr<desktop::Backend>(gtk);
      },
      commands::app_invoke_entry);
  ASSERT_TRUE(app.ok()) << app.error().full_text();
  desktop::AppHandle handle = app->handle();

  std::thread steps([&] {
    // The page's own script asks for the version on load and shows it in the title bar.
    EXPECT_EQ(
        wait_for(*gtk, "return document.getElementById('app-version').textContent;", "\"v0.2.0\""),
        "\"v0.2.0\"");
    EXPECT_EQ(page(*gtk, "return await window.__LAUNCHER_IPC__.invoke('get_app_version', {});"),
              "\"0.2.0\"");

    EXPECT_EQ(
        page(*gtk,
             "window.seen = [];"
             "for (const name of ['launcher://progress', 'launcher-progress',"
             "                    'game-state-change', 'launcher://log'])"
             "  window.__LAUNCHER_IPC__.listen(name, e => window.seen.push([e.event, e.payload]));"
             "return true;"),
        "true");
    shell::emit_progress(handle, new_progress_event("install", 3, "Проверка файлов"));
    shell::set_game_running(handle, true);
    // Payloads as the page sees them, in arrival order.
    const std::string progress =
        R"({"stage":"install","percent":3,"status":"Проверка файлов","extra":null})";
    std::string want = "launcher://log \"[progress] install 3% \\\"Проверка файлов\\\"\"\n";
    for (int i = 0; i < 2; ++i)  // through "main", then through the application
      want += "launcher://progress " + progress + "\nlauncher-progress " + progress + "\n";
    want += "game-state-change true\ngame-state-change true";
    const std::string seen =
        "return window.seen.map(([name, payload]) => name + ' ' + JSON.stringify(payload))"
        ".join('\\n');";
    EXPECT_EQ(wait_for(*gtk, seen, nlohmann::json(want).dump()), nlohmann::json(want).dump());

    const char* artifacts = std::getenv("LAUNCHER_ARTIFACTS_DIR");
    if (artifacts != nullptr) {
      std::string shot =
          std::string("import -window root '") + artifacts + "/launcher-window-test.png'";
      EXPECT_EQ(std::system(shot.c_str()), 0);
    }
    handle.exit(0);
  });
  int code = app->run();
  steps.join();
  EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace launcher::programs
