#include "records/account_session.h"

namespace launcher {

LAUNCHER_RECORD(AccountSession) {
  static const RecordSpec spec = record<AccountSession>(
      "AccountSession", field("accessToken", &AccountSession::access_token),
      field("refreshToken", &AccountSession::refresh_token),
      field("expiresAtUnix", &AccountSession::expires_at), field("login", &AccountSession::login));
  return spec;
}

LAUNCHER_RECORD(SignInResult) {
  static const RecordSpec spec =
      record<SignInResult>("SignInResult", field("session", &SignInResult::session),
                           field("account", &SignInResult::account));
  return spec;
}

}  // namespace launcher
