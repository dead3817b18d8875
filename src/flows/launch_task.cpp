#include "flows/launch_task.h"

#include <thread>
#include <utility>

#include "account/account_client.h"
#include "account/device_fingerprint.h"
#include "account/launch_credentials.h"
#include "account/service_json.h"
#include "account/service_responses.h"
#include "core/text.h"
#include "flows/flow_support.h"
#include "flows/launch_flow.h"
#include "shell/log.h"
#include "shell/progress.h"
#include "shell/state.h"

namespace launcher::flows {

namespace {

constexpr std::string_view kTransportText = "Не удалось связаться с сервисом входа в игру";
constexpr std::string_view kAnswerText = "Сервис входа в игру прислал ответ не в формате JSON";
constexpr std::string_view kRefusedText = "Сервис входа в игру отклонил вход";

void progress(const desktop::AppHandle& app, std::uint8_t percent, std::string message) {
  shell::emit_progress(app, new_progress_event(kAuthStage, percent, std::move(message)));
}

std::string attempts_text(int n) {
  return std::to_string(n) + " из " + std::to_string(kGameSessionAttempts);
}

}  // namespace

Result<nlohmann::json> request_game_session(const platform::HttpClient& client,
                                            const shell::ServiceEndpoints& endpoints,
                                            std::string_view login, std::string_view password) {
  const std::string device = account::device_fingerprint();
  shell::log_line("Вход в игру: " + endpoints.platform_signin_url + ", логин " +
                  std::string(login) + ", hwid " +
                  (device.empty() ? "не отправляется" : "отправляется"));
  platform::HttpHeaders headers{{"Accept", "application/json"}};
  if (!device.empty()) headers.emplace_back(kDeviceIdHeader, device);
  const std::string body = account::compact_json(
      nlohmann::json{{"login", std::string(login)}, {"password", std::string(password)}});

  Result<platform::HttpResponse> answer = client.post_json(endpoints.platform_signin_url, body,
                                                           std::move(headers), kGameSessionTimeout);
  if (!answer.ok()) return Error::wrap(std::string(kTransportText), std::move(answer).error());
  return read_game_session_answer(answer->status, answer->body);
}

Result<nlohmann::json> read_game_session_answer(long status, std::string_view body) {
  auto parsed = account::parse_json_document(body);
  if (!parsed.ok()) {
    return Error::wrap(account::with_server_status(std::string(kAnswerText), status),
                       Error::wrap("статус " + std::to_string(status) + ", " +
                                       std::to_string(body.size()) + " байт",
                                   std::move(parsed).error()));
  }
  nlohmann::json document = std::move(parsed).value();
  shell::log_line("Вход в игру: статус " + std::to_string(status) + ", " +
                  account::compact_json(account::mask_tokens(document)));
  if (!platform::is_http_success(status))
    return Error(account::with_server_status(
        account::response_error_message(document, kRefusedText), status));
  return document;
}

Result<nlohmann::json> obtain_game_session(const platform::HttpClient& client,
                                           const desktop::AppHandle& app,
                                           const shell::ServiceEndpoints& endpoints,
                                           std::string_view login, std::string_view password) {
  std::string previous;
  for (int n = 1;; ++n) {
    if (n > 1) {
      progress(app, 6, "Повторный вход, попытка " + attempts_text(n) + ": " + previous);
      shell::log_line("Повтор входа в игру, попытка " + attempts_text(n) +
                      ", прошлая ошибка: " + previous);
      std::this_thread::sleep_for(kGameSessionPauseStep * n);
    }
    Result<nlohmann::json> session = request_game_session(client, endpoints, login, password);
    if (session.ok()) {
      progress(app, 14, std::string(kGameSessionOkMessage));
      return session;
    }
    if (n == kGameSessionAttempts) return session;
    previous = session.error().player_text();
    progress(app, 8, "Вход не удался, попытка " + attempts_text(n) + ": " + previous);
  }
}

Status run_launch_task(LaunchRequest request, const desktop::AppHandle& app,
                       shell::AppState& state) {
  shell::log_line("Запуск профиля " + request.profile.name + ", логин сессии " +
                  debug_form(request.session.login));

  LAUNCHER_TRY_ASSIGN(account::LaunchCredentials credentials,
                      account::resolve_credentials(request));
  shell::log_line("Вход в игру с логином " + credentials.login + ", пароль " +
                  (credentials.password.empty() ? "пуст" : "задан"));
  progress(app, 6, "Вход в игровой аккаунт");

  if (Status device =
          account::register_device(*state.client, state.endpoints, request.session.access_token);
      !device.ok()) {
    shell::log_line("Устройство не зарегистрировано: " + device.error().full_text());
  }

  LAUNCHER_TRY_ASSIGN(nlohmann::json session,
                      obtain_game_session(*state.client, app, state.endpoints, credentials.login,
                                          credentials.password));
  request.login = std::move(credentials.login);
  request.password = std::move(credentials.password);

  Status launched = launch_flow(session, *state.client, app, request, state.endpoints.agent_url);
  if (!launched.ok()) {
    shell::log_line("Запуск не удался: " + launched.error().full_text());
    return launched;
  }
  shell::log_line("Запуск завершён: игра работает");
  return {};
}

}  // namespace launcher::flows
