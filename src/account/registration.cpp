/*
 * Sends the registration form as JSON and reduces the answer to success or one message for the
 * player. The outcome hangs on whether a status arrived, and only a refusal has its body read for
 * the service's own explanation.
 */
#include "account/registration.h"

#include "account/service_json.h"
#include "account/service_responses.h"
#include "shell/state.h"

namespace launcher::account {

Status register_account(const platform::HttpClient& client,
                        const shell::ServiceEndpoints& endpoints, const RegisterRequest& request) {
  // The keys are the service's names, not the form's: the login travels as "nickname".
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
  // Tests for a status, not for `response`: a refusal whose body broke off still counts as
  // answered and is reported with its status.
  if (!answered)
    return with_message(Status(std::move(response).error()), kRegisterTransportMessage);
  // An accepted form's body is not looked at; a refusal's body that cannot be read is null.
  if (platform::is_http_success(*answered)) return ok_status();
  nlohmann::json answer;
  if (response.ok())
    if (auto parsed = parse_json_document(response->body); parsed.ok()) answer = *parsed;
  return Error(
      with_server_status(response_error_message(answer, kRegisterDefaultMessage), *answered));
}

}  // namespace launcher::account
