// The signed-in session toward the account service, and the reply of a sign-in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "records/record.h"
#include "records/user_account.h"

namespace launcher {

// Kept in the session file (sealed), held in the application state, sent to and received
// from the front end.
struct AccountSession {
  std::string access_token;
  std::optional<std::string> refresh_token;
  // Seconds since 1970-01-01 00:00:00 UTC.
  std::int64_t expires_at = 0;
  // The sign-in name the session was obtained with.
  std::optional<std::string> login;

  bool operator==(const AccountSession&) const = default;
};
LAUNCHER_RECORD(AccountSession);

// The reply of the sign-in command; only ever written compactly.
struct SignInResult {
  AccountSession session;
  UserAccount account;

  bool operator==(const SignInResult&) const = default;
};
LAUNCHER_RECORD(SignInResult);

}  // namespace launcher
