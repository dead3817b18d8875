#include "flows/install_task.h"

#include <optional>

#include "app/commands.h"
#include "app/log.h"
#include "core/text.h"
#include "flows/install_flow.h"
#include "records/user_account.h"

namespace launcher::flows {

Result<ProgressEvent> run_install_task(const ServerProfile& profile,
                                       const std::string& game_directory,
                                       const desktop::AppHandle& app, const app::AppState& state) {
  app::log_line("Установка профиля " + profile.name + " в папку " + game_directory);
  if (is_blank(game_directory)) {
    Error error("Не выбрана папка игры");
    app::log_line("Установка " + profile.name + " не удалась: " + error.full_text());
    return error;
  }
  const std::optional<UserAccount> account = *state.current_account->lock();

  Result<ProgressEvent> outcome =
      install_flow(game_directory, account, state.client, state.endpoints, app, profile);
  if (outcome.ok())
    app::log_line("Установка " + profile.name + " закончена: " + outcome->stage + " " +
                  std::to_string(static_cast<unsigned>(outcome->percent)) + "% " +
                  (outcome->message ? "\"" + *outcome->message + "\"" : std::string("нет")));
  else
    app::log_line("Установка " + profile.name + " не удалась: " + outcome.error().full_text());
  return outcome;
}

Result<std::string> install_profile_command(const desktop::CommandRequest& request) {
  LAUNCHER_TRY_ASSIGN(ServerProfile profile,
                      request.record_arg<ServerProfile>(app::kProfileKey, [](const auto& value) {
                        return from_json_value<ServerProfile>(value);
                      }));
  LAUNCHER_TRY_ASSIGN(std::string game_directory, request.text_arg(app::kGameDirectoryKey));
  LAUNCHER_TRY_ASSIGN(auto state, request.state_arg<app::AppState>(app::kStateKey));
  LAUNCHER_TRY_ASSIGN(ProgressEvent final_event,
                      run_install_task(profile, game_directory, request.app(), *state));
  return to_json_compact(final_event);
}

}  // namespace launcher::flows
