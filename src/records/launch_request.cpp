#include "records/launch_request.h"

namespace launcher {

LAUNCHER_RECORD(LaunchRequest) {
  static const RecordSpec spec = record<LaunchRequest>(
      "LaunchRequest", field("profile", &LaunchRequest::profile),
      field("session", &LaunchRequest::session), field("login", &LaunchRequest::login),
      field("password", &LaunchRequest::password), field("settings", &LaunchRequest::settings));
  return spec;
}

}  // namespace launcher
