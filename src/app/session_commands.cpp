#include "app/session_commands.h"

#include "app/commands.h"
#include "app/service_json.h"
#include "app/sign_in.h"
#include "records/data_store.h"

namespace launcher::app {

Result<nlohmann::json> restore_session(AppState& state) {
  LAUNCHER_TRY_ASSIGN(std::optional<AccountSession> session, load_session_file(kSessionFileName));
  LAUNCHER_TRY_ASSIGN(std::optional<UserAccount> account, load_account_file(kProfileFileName));
  if (session) *state.current_session->lock() = clone_account_session(*session);
  if (account) *state.current_account->lock() = clone_user_account(*account);
  return nlohmann::json{
      {"session", session ? to_json_value(*session) : nlohmann::json()},
      {"profile", account ? to_json_value(*account) : nlohmann::json()},
  };
}

Status logout(AppState& state) {
  state.current_session->lock()->reset();
  state.current_account->lock()->reset();
  for (std::string_view file : {kSessionFileName, kProfileFileName, kCredentialsFileName})
    LAUNCHER_TRY(remove_data_file(file));
  return ok_status();
}

Result<std::string> restore_session_command(const desktop::CommandRequest& request) {
  LAUNCHER_TRY_ASSIGN(auto state, request.state_arg<AppState>(kStateKey));
  LAUNCHER_TRY_ASSIGN(nlohmann::json answer, restore_session(*state));
  return compact_json(answer);
}

Result<std::string> logout_command(const desktop::CommandRequest& request) {
  LAUNCHER_TRY_ASSIGN(auto state, request.state_arg<AppState>(kStateKey));
  LAUNCHER_TRY(logout(*state));
  return std::string("null");
}

}  // namespace launcher::app
