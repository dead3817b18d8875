// The arguments of the sign-in and registration commands; read from JSON values only.
#pragma once

#include <optional>
#include <string>

#include "records/record.h"

namespace launcher {

struct LoginRequest {
  std::string login;
  std::string password;
  // Keep the session in the session file.
  bool remember = false;
  // The one-time code of two-factor sign-in.
  std::optional<std::string> totp_code;

  bool operator==(const LoginRequest&) const = default;
};
LAUNCHER_RECORD(LoginRequest);

struct RegisterRequest {
  // Sent to the account service as the nickname.
  std::string login;
  std::string email;
  std::string password;
  // Passed on to the account service unchanged, under kRegisterConfirmServiceKey.
  std::string confirm_password;

  bool operator==(const RegisterRequest&) const = default;
};
LAUNCHER_RECORD(RegisterRequest);

// The key under which registration sends RegisterRequest::confirm_password.
inline constexpr std::string_view kRegisterConfirmServiceKey = "confirm_password";

}  // namespace launcher
