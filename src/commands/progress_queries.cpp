#include "commands/progress_queries.h"

#include <string>

namespace launcher::commands {

static_assert(kProgressLockErrorText.size() == 35);

Result<std::optional<ProgressEvent>> get_last_progress(shell::AppState& state) {
  auto last = state.last_progress->lock();
  if (last.poisoned()) return Error(std::string(kProgressLockErrorText));
  return *last;
}

Status clear_last_progress(shell::AppState& state) {
  auto last = state.last_progress->lock();
  if (last.poisoned()) return Error(std::string(kProgressLockErrorText));
  last->reset();
  return {};
}

}  // namespace launcher::commands
