#include "account/sign_in.h"

#include "account/account_client.h"
#include "records/data_store.h"
#include "shell/log.h"

namespace launcher::account {

AccountSession clone_account_session(const AccountSession& session) {
  return session;
}

UserAccount clone_user_account(const UserAccount& account) {
  return account;
}

Result<SignInResult> sign_in(shell::AppState& state, const LoginRequest& request) {
  LAUNCHER_TRY_ASSIGN(AccountSession session,
                      request_account_session(*state.client, state.endpoints, request));
  LAUNCHER_TRY_ASSIGN(UserAccount account,
                      fetch_user_account(*state.client, state.endpoints, session.access_token));

  LAUNCHER_TRY(save_credentials_file(kCredentialsFileName,
                                     SavedCredentials{request.login, request.password}));
  if (request.remember) LAUNCHER_TRY(save_session_file(kSessionFileName, session));
  LAUNCHER_TRY(save_profile_file(kProfileFileName, account));

  *state.current_session->lock() = clone_account_session(session);
  *state.current_account->lock() = clone_user_account(account);

  if (Status device = register_device(*state.client, state.endpoints, session.access_token);
      !device.ok())
    shell::log_line("Регистрация устройства не удалась: " + device.error().full_text());
  return SignInResult{std::move(session), std::move(account)};
}

}  // namespace launcher::account
