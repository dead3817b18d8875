// One holder at a time per folder, across launcher processes too: two installs of one
// instance, or an install and a launch's preparation, would race on its files and on
// the sync state; two preparations of one runtime or jar folder would empty and refill it
// under each other.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "platform/file_lock.h"

namespace launcher::sync {

// How long a busy folder is waited for, and how the wait is shown.
struct LockWait {
  std::chrono::milliseconds limit = std::chrono::minutes(3);
  // Called when a wait starts and then about every `report_every`, with a message for the
  // player naming the folder, what holds it and how long the wait has lasted.
  std::function<void(const std::string& message)> waiting;
  std::chrono::milliseconds report_every = std::chrono::seconds(5);
  std::chrono::milliseconds poll = std::chrono::milliseconds(100);
};

// Answers an error to give at once instead of waiting for the holder with this note.
using BusyRule =
    std::function<std::optional<Error>(const std::filesystem::path& folder, std::string_view note)>;

// The locks of some folders, held until dropped.
class FolderLocks {
 public:
  FolderLocks() = default;
  FolderLocks(FolderLocks&&) noexcept = default;
  FolderLocks& operator=(FolderLocks&&) noexcept = default;

 private:
  friend Result<FolderLocks> lock_folders(const std::vector<std::filesystem::path>& folders,
                                          std::string_view note, const LockWait& wait,
                                          const BusyRule& rule);
  std::vector<platform::FileLock> held_;
};

// A folder's lock file: hidden beside the folder, so that emptying or replacing the
// folder keeps it, and outside every folder that a server's paths can reach.
std::filesystem::path folder_lock_path(const std::filesystem::path& folder);

// Takes every folder's lock in order, noting `note` (what the holder does, in words a
// player reads). A busy folder is tried again until `wait.limit`, unless `rule` refuses
// at once. On failure nothing stays taken.
Result<FolderLocks> lock_folders(const std::vector<std::filesystem::path>& folders,
                                 std::string_view note, const LockWait& wait,
                                 const BusyRule& rule = {});

enum class InstanceUse : std::uint8_t { Install, Launch };
using InstanceLock = FolderLocks;

// The folders of one instance (its version folder and instance folder) for an install or
// a launch's preparation. An install in progress is never waited for: a second install is
// refused at once, and so is a launch. A launch's preparation is waited for.
Result<InstanceLock> lock_instance_folders(const std::vector<std::filesystem::path>& folders,
                                           InstanceUse use = InstanceUse::Install,
                                           const LockWait& wait = {});

// While an install holds the folder (in this process or another): the refusal a launch
// gets. Creates nothing.
std::optional<Error> install_in_progress(const std::filesystem::path& folder);

}  // namespace launcher::sync
