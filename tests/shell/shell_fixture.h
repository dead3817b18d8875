// The launcher's state with private data, configuration and key folders, and the process
// log's lines captured: for tests of the shell and the layers above it that need no
// running application.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/folders.h"
#include "platform/protected_data.h"
#include "records/data_store.h"
#include "records/settings.h"
#include "shell/guarded.h"
#include "shell/log.h"
#include "shell/settle_presence.h"
#include "shell/state.h"
#include "support/temp_dir.h"

namespace launcher::shell::testing {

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

class ShellFixture : public ::testing::Test {
 protected:
  ShellFixture() { settle_presence(*state_); }

  const fs::path& dir() const { return dir_.path(); }
  fs::path data_dir() const { return dir_ / "data" / kDataFolderName; }
  AppState& state() { return *state_; }
  std::shared_ptr<AppState> shared_state() const { return state_; }
  const LogCapture& log() const { return log_; }

 private:
  launcher::testing::TempDir dir_;
  platform::ScopedUserFolders folders_{
      platform::UserFolders{dir_ / "data", dir_ / "home", dir_ / "config"}};
  platform::ScopedDataProtectionOptions protection_{
      platform::DataProtectionOptions{false, std::chrono::milliseconds(1000), dir_ / "keys"}};
  LogCapture log_;
  std::shared_ptr<AppState> state_ = setup_services(default_settings());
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

}  // namespace launcher::shell::testing
