/*
 * Runs one install and brackets it with log lines, so that a start line is followed by a line with
 * the final stage and percent or with the error text. A blank game folder is refused before the
 * account is read or the flow begins.
 */
#include "flows/install_task.h"

#include <optional>

#include "core/text.h"
#include "flows/install_flow.h"
#include "records/user_account.h"
#include "shell/log.h"

namespace launcher::flows {

Result<ProgressEvent> run_install_task(const ServerProfile& profile,
                                       const std::string& game_directory,
                                       const desktop::AppHandle& app,
                                       const shell::AppState& state) {
  shell::log_line("Установка профиля " + profile.name + " в папку " + game_directory);
  if (is_blank(game_directory)) {
    Error error("Не выбрана папка игры");
    shell::log_line("Установка " + profile.name + " не удалась: " + error.full_text());
    return error;
  }
  // Copies the account within this one statement, so the lock is released at its end and is not
  // held through the long install.
  const std::optional<UserAccount> account = *state.current_account->lock();

  Result<ProgressEvent> outcome =
      install_flow(game_directory, account, state.client, state.endpoints, app, profile);
  if (outcome.ok())
    shell::log_line("Установка " + profile.name + " закончена: " + outcome->stage + " " +
                    std::to_string(static_cast<unsigned>(outcome->percent)) + "% " +
                    (outcome->message ? "\"" + *outcome->message + "\"" : std::string("нет")));
  else
    shell::log_line("Установка " + profile.name + " не удалась: " + outcome.error().full_text());
  return outcome;
}

}  // namespace launcher::flows
