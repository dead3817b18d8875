// Progress events and the game-running flag, as the flows report them to the front end.
#pragma once

#include <string>
#include <string_view>

#include "desktop/app.h"
#include "records/progress_event.h"

namespace launcher::shell {

inline constexpr std::string_view kProgressEventName = "launcher://progress";
inline constexpr std::string_view kProgressEventAltName = "launcher-progress";
inline constexpr std::string_view kGameRunningEventName = "game-state-change";

// The log line of an event: stage, percent and the message in a quoted, escaped form
// ("none" when absent).
std::string progress_log_line(const ProgressEvent& event);

// Logs the event, keeps a copy as the last progress, then emits it under both names
// through the window "main" when it exists and, in every case, through the application.
void emit_progress(const desktop::AppHandle& app, ProgressEvent event);

// Stores the flag and emits it the same way (through "main" when it exists, then the
// application).
void set_game_running(const desktop::AppHandle& app, bool running);

}  // namespace launcher::shell
