#include "app/registration.h"

#include "app/commands.h"
#include "app/service_json.h"
#include "app/service_responses.h"
#include "app/state.h"

namespace launcher::app {

Status register_account(const platform::HttpClient& client, const ServiceEndpoints& endpoints,
                        const RegisterRequest& request) {
  const nlohmann::json body = {{"nickname", request.login},
                               {"email", request.email},
                               {"password", request.password},
                               {kRegisterConfirmServiceKey, request.confirm_password}};
  platform::HttpRequest http;
  http.method = "POST";
  http.url = endpoints.register_url;
  http.headers = {{"Accept", "application/json"}, {"Content-Type", "application/json"}};
  http.body = compact_json(body);

  std::optional<long> answered;
  auto response = send_collecting(client, http, answered);
  if (!answered)
    return with_message(Status(std::move(response).error()), kRegisterTransportMessage);
  // An accepted form's body is not looked at; a refusal's body that cannot be read is null.
  if (*answered >= 200 && *answered < 300) return ok_status();
  nlohmann::json answer;
  if (response.ok())
    if (auto parsed = parse_json_document(response->body); parsed.ok()) answer = *parsed;
  return Error(response_error_message(answer, kRegisterDefaultMessage));
}

Result<std::string> register_command(const desktop::CommandRequest& request) {
  LAUNCHER_TRY_ASSIGN(RegisterRequest form, request.record_arg<RegisterRequest>(
                                                kRequestKey, from_json_value<RegisterRequest>));
  LAUNCHER_TRY_ASSIGN(auto state, request.state_arg<AppState>(kStateKey));
  LAUNCHER_TRY(register_account(*state->client, state->endpoints, form));
  return std::string("null");
}

}  // namespace launcher::app
