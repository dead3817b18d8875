// The argument of the launch command: what to launch, for whom, and with which settings.
#pragma once

#include <string>
#include <string_view>

#include "records/account_session.h"
#include "records/record.h"
#include "records/server_profile.h"
#include "records/settings.h"

namespace launcher {

// Read from a JSON value only; the password lives in memory for the launch and no longer.
struct LaunchRequest {
  ServerProfile profile;
  AccountSession session;
  std::string login;
  std::string password;
  Settings settings;

  bool operator==(const LaunchRequest&) const = default;
};
LAUNCHER_RECORD(LaunchRequest);

// The launch command's argument key.
inline constexpr std::string_view kLaunchRequestArgKey = "request";

}  // namespace launcher
