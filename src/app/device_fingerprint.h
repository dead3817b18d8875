// The device identifier sent to the account service as "hwid".
#pragma once

#include <string>
#include <string_view>

namespace launcher::app {

// The variable whose value, when set and not blank, seeds the identifier.
inline constexpr std::string_view kDeviceSeedVariable = "LAUNCHER_DEVICE_SEED";
// The seed used when the variable is unusable: a built-in value of the configuration, kept
// beside the other built-in values (32 bytes).
inline constexpr std::string_view kBuiltinDeviceSeed = "plovark-launcher-device-seed-v01";

// 64 upper-case hex digits: the SHA-256 of the variable's value exactly as set (white space
// kept), or of the built-in seed when the variable is unset, not valid UTF-8 or blank.
// Read afresh on every call; never empty.
std::string device_fingerprint();

}  // namespace launcher::app
