// The real command handler on the headless backend with two windows, the launcher's state
// and private data, configuration and key folders; log lines are captured.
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

#include "app/commands.h"
#include "app/log.h"
#include "app/settle_presence.h"
#include "app/state.h"
#include "desktop/headless/headless_backend.h"
#include "desktop/plugins.h"
#include "platform/folders.h"
#include "platform/protected_data.h"
#include "records/data_store.h"
#include "records/settings.h"
#include "support/temp_dir.h"

namespace launcher::app::testing {

namespace fs = std::filesystem;

// Collects the lines of the process log while alive.
class LogCapture {
 public:
  LogCapture() {
    process_log().set_file_writer([this](std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
      return Status();
    });
  }
  ~LogCapture() { process_log().set_file_writer(append_log_line); }

  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // All lines joined by line feeds.
  std::string text() const {
    std::string all;
    for (const auto& line : lines()) all += line + "\n";
    return all;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

class CommandFixture : public ::testing::Test {
 protected:
  CommandFixture() {
    settle_presence(*state_);
    desktop::AppDescription description;
    description.version = "0.2.0";
    desktop::WindowSpec main;
    main.label = "main";
    main.page = "index.html";
    desktop::WindowSpec second = main;
    second.label = "second";
    description.windows = {main, second};

    desktop::Builder builder;
    builder.plugin(std::make_unique<desktop::DialogPlugin>())
        .plugin(std::make_unique<desktop::ShellPlugin>())
        .manage<AppState>(state_)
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

  const fs::path& dir() const { return dir_.path(); }
  fs::path data_dir() const { return dir_ / "data" / kDataFolderName; }
  AppState& state() { return *state_; }
  desktop::HeadlessBackend& backend() { return *backend_; }
  const desktop::AppHandle& handle() const { return handle_; }
  const LogCapture& log() const { return log_; }

 private:
  launcher::testing::TempDir dir_;
  platform::ScopedUserFolders folders_{
      platform::UserFolders{dir_ / "data", dir_ / "home", dir_ / "config"}};
  platform::ScopedDataProtectionOptions protection_{
      platform::DataProtectionOptions{false, std::chrono::milliseconds(1000), dir_ / "keys"}};
  LogCapture log_;
  std::shared_ptr<AppState> state_ = setup_services(default_settings());
  std::shared_ptr<desktop::HeadlessBackend> backend_ = std::make_shared<desktop::HeadlessBackend>();
  desktop::AppHandle handle_;
  std::unique_ptr<desktop::BackgroundLoop> loop_;
};

// The names of a folder's entries.
inline std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

// Marks a value's lock as left by a failed holder.
template <typename T>
void poison(Guarded<T>& guarded) {
  try {
    auto lock = guarded.lock();
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
}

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

}  // namespace launcher::app::testing
