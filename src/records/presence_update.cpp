#include "records/presence_update.h"

namespace launcher {

LAUNCHER_RECORD(PresenceUpdate) {
  using U = PresenceUpdate;
  static const RecordSpec spec = record<U>(
      "PresenceUpdate", field("details", &U::details), field("state", &U::state),
      field("startTimestamp", &U::start_timestamp), field("largeImageKey", &U::large_image_key),
      field("largeImageText", &U::large_image_text), field("smallImageKey", &U::small_image_key),
      field("smallImageText", &U::small_image_text));
  return spec;
}

}  // namespace launcher
