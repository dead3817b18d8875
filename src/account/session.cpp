#include "account/session.h"

#include "account/service_json.h"
#include "account/sign_in.h"
#include "records/data_store.h"
#include "shell/log.h"

namespace launcher::account {

Result<nlohmann::json> restore_session(shell::AppState& state) {
  auto loaded = load_session_file(kSessionFileName);
  std::optional<AccountSession> session;
  if (loaded.ok()) {
    session = std::move(loaded).value();
  } else if (is_unsealing_failure(loaded.error())) {
    // Sealed under a key this user no longer has (or damaged): no session, sign in again;
    // the profile is still restored.
    shell::log_line("Сохранённую сессию не удалось открыть, нужен новый вход: " +
                    loaded.error().full_text());
  } else {
    return std::move(loaded).error();
  }
  LAUNCHER_TRY_ASSIGN(std::optional<UserAccount> account, load_account_file(kProfileFileName));
  if (session) *state.current_session->lock() = clone_account_session(*session);
  if (account) *state.current_account->lock() = clone_user_account(*account);
  return nlohmann::json{
      {kRestoredSessionKey, session ? to_json_value(*session) : nlohmann::json()},
      {kRestoredAccountKey, account ? to_json_value(*account) : nlohmann::json()},
  };
}

Status logout(shell::AppState& state) {
  state.current_session->lock()->reset();
  state.current_account->lock()->reset();
  for (std::string_view file : {kSessionFileName, kProfileFileName, kCredentialsFileName})
    LAUNCHER_TRY(remove_data_file(file));
  return ok_status();
}

}  // namespace launcher::account
