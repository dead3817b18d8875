// One preparation at a time per folder, across launcher processes too: two launches that
// find the same runtime missing, or an install and a launch that both fetch the
// auxiliary jar, take turns instead of emptying and refilling the folder under each
// other. A turn is waited for only so long, and the wait is shown.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "sync/instance_lock.h"

namespace launcher::flows {

// Shows a wait to the player (a progress message).
using WaitReport = std::function<void(const std::string& message)>;

// Holds a folder's turn until dropped.
class FolderTurn {
 public:
  // Waits for the folder's turn at most `limit`; `doing` says what the holder does, in
  // words a player reads, for whoever waits behind it.
  static Result<FolderTurn> take(const std::filesystem::path& folder, std::string_view doing,
                                 std::chrono::milliseconds limit, const WaitReport& report);

 private:
  explicit FolderTurn(sync::FolderLocks locks) : locks_(std::move(locks)) {}
  sync::FolderLocks locks_;
};

}  // namespace launcher::flows
