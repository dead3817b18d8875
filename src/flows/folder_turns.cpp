#include "flows/folder_turns.h"

namespace launcher::flows {

Result<FolderTurn> FolderTurn::take(const std::filesystem::path& folder, std::string_view doing,
                                    std::chrono::milliseconds limit, const WaitReport& report) {
  sync::LockWait wait;
  wait.limit = limit;
  wait.waiting = report;
  LAUNCHER_TRY_ASSIGN(sync::FolderLocks locks, sync::lock_folders({folder}, doing, wait));
  return FolderTurn(std::move(locks));
}

}  // namespace launcher::flows
