// The argument of the presence command: texts and pictures that replace the stored ones.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records/record.h"

namespace launcher {

// Every field optional: none keeps the stored default; no start time shows none.
struct PresenceUpdate {
  std::optional<std::string> details;
  std::optional<std::string> state;
  std::optional<std::int64_t> start_timestamp;
  std::optional<std::string> large_image_key;
  std::optional<std::string> large_image_text;
  std::optional<std::string> small_image_key;
  std::optional<std::string> small_image_text;

  bool operator==(const PresenceUpdate&) const = default;
};
LAUNCHER_RECORD(PresenceUpdate);

// The presence command's argument key.
inline constexpr std::string_view kPresenceUpdateArgKey = "payload";

}  // namespace launcher
