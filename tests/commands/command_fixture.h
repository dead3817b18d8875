// The real command handler on the headless backend with two windows, over the shell
// fixture's state, private folders and captured log.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "commands/commands.h"
#include "desktop/headless/headless_backend.h"
#include "desktop/plugins.h"
#include "shell/shell_fixture.h"
#include "support/temp_dir.h"

namespace launcher::commands::testing {

namespace fs = std::filesystem;
using shell::testing::LogCapture;
using shell::testing::names_in;
using shell::testing::poison;

class CommandFixture : public shell::testing::ShellFixture {
 protected:
  CommandFixture() {
    desktop::AppDescription description;
    description.version = "0.2.0";
    context::WindowOptions main;
    main.label = "main";
    main.url.value = "index.html";
    context::WindowOptions second = main;
    second.label = "second";
    description.windows = {main, second};

    desktop::Builder builder;
    builder.plugin(std::make_unique<desktop::DialogPlugin>())
        .plugin(std::make_unique<desktop::ShellPlugin>())
        .manage<shell::AppState>(shared_state())
        .invoke_handler(invoke_app_command);
    auto app = builder.build(std::move(description), backend_);
    if (!app.ok()) throw std::runtime_error(app.error().full_text());
    handle_ = app->handle();
    loop_ = std::make_unique<desktop::BackgroundLoop>(std::move(*app));
  }

  desktop::Answer call(std::string name, nlohmann::json args = nlohmann::json::object(),
                       std::string window = "main") {
    return backend_->invoke_wait(std::move(window), std::move(name), std::move(args),
                                 std::chrono::seconds(20));
  }

  desktop::HeadlessBackend& backend() { return *backend_; }
  const desktop::AppHandle& handle() const { return handle_; }

 private:
  std::shared_ptr<desktop::HeadlessBackend> backend_ = std::make_shared<desktop::HeadlessBackend>();
  desktop::AppHandle handle_;
  std::unique_ptr<desktop::BackgroundLoop> loop_;
};

// A script that writes each of its arguments on a line of `out`, one file per run
// (out.1, out.2, ...), and exits.
inline fs::path argument_recorder(const fs::path& script, const fs::path& out) {
  launcher::testing::write_file(
      script,
      "#!/bin/sh\nn=1\nwhile ! mkdir \"$0.run.$n\" 2>/dev/null; do n=$((n+1)); done\n"
      "printf '%s\\n' \"$@\" > \"" +
          out.string() + ".$n.part\"\nmv \"" + out.string() + ".$n.part\" \"" + out.string() +
          ".$n\"\n");
  fs::permissions(script, fs::perms::owner_all);
  return script;
}

// The arguments of run `n` (from 1) of an argument recorder, once it has written them.
inline std::optional<std::vector<std::string>> recorded_arguments(const fs::path& out, int n) {
  fs::path file = out.string() + "." + std::to_string(n);
  // Generous: a loaded machine may take seconds to start a shell script.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::exists(file) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!fs::exists(file)) return std::nullopt;
  std::vector<std::string> args;
  std::string text = launcher::testing::read_file(file);
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    args.push_back(text.substr(start, end - start));
  return args;
}

}  // namespace launcher::commands::testing
