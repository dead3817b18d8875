// Sign-in: the service's session, the player's account, the saved files, the
// shared state, then the device registration.
#pragma once

#include <string>

#include "core/error.h"
#include "records/account_session.h"
#include "records/sign_in_requests.h"
#include "records/user_account.h"
#include "shell/state.h"

namespace launcher::account {

// Whole copies: the command keeps its own records for the answer.
AccountSession clone_account_session(const AccountSession& session);
UserAccount clone_user_account(const UserAccount& account);

// Signs in and answers the session with the account. The saved credentials, the session
// (only when `request.remember`) and the profile are written before the shared state
// changes; a device registration that fails is only logged.
Result<SignInResult> sign_in(shell::AppState& state, const LoginRequest& request);

}  // namespace launcher::account
