// The device identifier sent to the account service as "hwid".
#pragma once

#include <string>
#include <string_view>

#include "shell/endpoints.h"

namespace launcher::account {

// 64 upper-case hex digits: the SHA-256 of shell::kDeviceSeedVariable's value exactly as set (white
// space kept), or of the built-in seed when the variable is unset, not valid UTF-8 or blank.
// Read afresh on every call; never empty.
std::string device_fingerprint();

}  // namespace launcher::account
