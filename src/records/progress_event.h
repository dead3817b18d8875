// How far an install or launch has come: the payload of the progress events.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records/record.h"

namespace launcher {

// Written (compact) as {"stage":…,"percent":…,"status":…,"extra":…}; never read.
struct ProgressEvent {
  std::string stage;                   // "install", "auth", "launch", "ready"
  std::uint8_t percent = 0;            // 0 to 100 by use; not clamped
  std::optional<std::string> message;  // the step's text; every producer sets it
  std::optional<std::string> detail;   // a further text, such as the file being handled

  bool operator==(const ProgressEvent&) const = default;
};
LAUNCHER_RECORD(ProgressEvent);

// An event with a message and no detail.
ProgressEvent new_progress_event(std::string_view stage, std::uint8_t percent, std::string message);

}  // namespace launcher
