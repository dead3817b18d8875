#include "records/progress_event.h"

#include <utility>

namespace launcher {

LAUNCHER_RECORD(ProgressEvent) {
  static const RecordSpec spec = record<ProgressEvent>(
      "ProgressEvent", field("stage", &ProgressEvent::stage),
      field("percent", &ProgressEvent::percent), field("status", &ProgressEvent::message),
      field("extra", &ProgressEvent::detail));
  return spec;
}

ProgressEvent new_progress_event(std::string_view stage, std::uint8_t percent,
                                 std::string message) {
  ProgressEvent event;
  event.stage = stage;
  event.percent = percent;
  event.message = std::move(message);
  return event;
}

}  // namespace launcher
