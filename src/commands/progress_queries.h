// The last progress report that a flow emitted, for a page that (re)opens mid-flow.
#pragma once

#include <optional>
#include <string_view>

#include "core/error.h"
#include "records/progress_event.h"
#include "shell/state.h"

namespace launcher::commands {

// Answered while the stored progress is marked by a holder that failed.
inline constexpr std::string_view kProgressLockErrorText = "Ход установки: сбой";

// A copy of the stored event (it stays stored), or none.
Result<std::optional<ProgressEvent>> get_last_progress(shell::AppState& state);
// Forgets the stored event.
Status clear_last_progress(shell::AppState& state);

}  // namespace launcher::commands
