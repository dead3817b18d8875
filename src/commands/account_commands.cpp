#include "commands/account_commands.h"

#include <nlohmann/json.hpp>

#include "account/registration.h"
#include "account/service_json.h"
#include "account/session.h"
#include "account/sign_in.h"
#include "commands/commands.h"
#include "shell/state.h"

namespace launcher::commands {

using shell::AppState;

Result<std::string> login_command(const desktop::CommandRequest& request) {
  LAUNCHER_TRY_ASSIGN(LoginRequest login,
                      request.record_arg<LoginRequest>(kRequestKey, from_json_value<LoginRequest>));
  LAUNCHER_TRY_ASSIGN(auto state, request.state_arg<AppState>(kStateKey));
  LAUNCHER_TRY_ASSIGN(SignInResult result, account::sign_in(*state, login));
  return to_json_compact(result);
}

Result<std::string> register_command(const desktop::CommandRequest& request) {
  LAUNCHER_TRY_ASSIGN(RegisterRequest form, request.record_arg<RegisterRequest>(
                                                kRequestKey, from_json_value<RegisterRequest>));
  LAUNCHER_TRY_ASSIGN(auto state, request.state_arg<AppState>(kStateKey));
  LAUNCHER_TRY(account::register_account(*state->client, state->endpoints, form));
  return std::string("null");
}

Result<std::string> restore_session_command(const desktop::CommandRequest& request) {
  LAUNCHER_TRY_ASSIGN(auto state, request.state_arg<AppState>(kStateKey));
  LAUNCHER_TRY_ASSIGN(nlohmann::json answer, account::restore_session(*state));
  return account::compact_json(answer);
}

Result<std::string> logout_command(const desktop::CommandRequest& request) {
  LAUNCHER_TRY_ASSIGN(auto state, request.state_arg<AppState>(kStateKey));
  LAUNCHER_TRY(account::logout(*state));
  return std::string("null");
}

}  // namespace launcher::commands
