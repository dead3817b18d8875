#include "records/sign_in_requests.h"

namespace launcher {

LAUNCHER_RECORD(LoginRequest) {
  static const RecordSpec spec = record<LoginRequest>(
      "LoginRequest", field("login", &LoginRequest::login),
      field("password", &LoginRequest::password), field("remember", &LoginRequest::remember),
      field("totpCode", &LoginRequest::totp_code));
  return spec;
}

LAUNCHER_RECORD(RegisterRequest) {
  static const RecordSpec spec = record<RegisterRequest>(
      "RegisterRequest", field("login", &RegisterRequest::login),
      field("email", &RegisterRequest::email), field("password", &RegisterRequest::password),
      field("confirmPassword", &RegisterRequest::confirm_password));
  return spec;
}

}  // namespace launcher
