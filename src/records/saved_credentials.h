// The sign-in name and password kept (sealed) for the next sign-in of a game launch.
#pragma once

#include <string>

#include "records/record.h"

namespace launcher {

struct SavedCredentials {
  std::string login;
  std::string password;

  bool operator==(const SavedCredentials&) const = default;
};
LAUNCHER_RECORD(SavedCredentials);

}  // namespace launcher
