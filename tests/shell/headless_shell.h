// The launcher's start-up on the headless backend, with its event loop on a thread of
// its own. The command handler is the test's (none by default); tests that call commands
// as the page would use the launcher with its commands (commands/launcher_fixture.h).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "desktop/headless/headless_backend.h"
#include "shell/settle_presence.h"
#include "shell/startup.h"
#include "shell/state.h"
#include "support/temp_dir.h"

namespace launcher::shell::testing {

class HeadlessShell {
 public:
  // A handler that knows no command: every request goes on to the framework.
  static bool no_commands(desktop::CommandRequest&) { return false; }

  explicit HeadlessShell(desktop::InvokeHandler handler = no_commands) {
    ::setenv("XDG_DATA_HOME", data_home_.path().c_str(), 1);
    // Keep tests away from a real Discord client and the user's own key file.
    ::setenv("XDG_RUNTIME_DIR", data_home_.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (data_home_.path() / "config").c_str(), 1);
    auto app = prepare_app(
        [this]() -> Result<std::shared_ptr<desktop::Backend>> {
          return std::shared_ptr<desktop::Backend>(backend_);
        },
        std::move(handler));
    if (!app.ok()) throw std::runtime_error(app.error().full_text());
    handle_ = app->handle();
    if (auto state = handle_.try_state<AppState>()) {
      testing::settle_presence(*state);
      // Tests never reach the built-in service addresses; each test points what it needs at
      // its own local stand-in.
      state->endpoints = closed_endpoints();
    }
    loop_ = std::make_unique<desktop::BackgroundLoop>(std::move(*app));
  }

  // Every endpoint at a local port where nothing listens.
  static ServiceEndpoints closed_endpoints() {
    const std::string closed = "http://127.0.0.1:1/closed";
    return {closed, closed, closed, closed, closed, closed, closed, closed, closed};
  }

  desktop::Answer call(std::string name, nlohmann::json args = nlohmann::json::object(),
                       std::string window = "main") {
    return backend_->invoke_wait(std::move(window), std::move(name), std::move(args),
                                 std::chrono::seconds(20));
  }

  desktop::HeadlessBackend& backend() { return *backend_; }
  const desktop::AppHandle& handle() const { return handle_; }
  std::shared_ptr<AppState> state() const { return handle_.try_state<AppState>(); }
  const std::filesystem::path& data_home() const { return data_home_.path(); }

 private:
  launcher::testing::TempDir data_home_;
  std::shared_ptr<desktop::HeadlessBackend> backend_ = std::make_shared<desktop::HeadlessBackend>();
  desktop::AppHandle handle_;
  std::unique_ptr<desktop::BackgroundLoop> loop_;
};

}  // namespace launcher::shell::testing
