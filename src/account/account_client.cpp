#include "account/account_client.h"

#include <array>
#include <limits>
#include <vector>

#include "account/device_fingerprint.h"
#include "account/service_json.h"
#include "account/service_responses.h"
#include "core/text.h"
#include "shell/log.h"

namespace launcher::account {

namespace {

constexpr std::array<std::string_view, 2> kAccessTokenKeys = {"access_token", "accessToken"};
constexpr std::array<std::string_view, 2> kLifetimeKeys = {"expires_in", "expiresIn"};
constexpr std::array<std::string_view, 2> kRefreshTokenKeys = {"refresh_token", "refreshToken"};
constexpr std::string_view kTokenMask = "***";

std::string yes_no(bool value) {
  return value ? "да" : "нет";
}

bool is_token_key(std::string_view key) {
  for (auto names : {kAccessTokenKeys, kRefreshTokenKeys})
    for (std::string_view name : names)
      if (key == name) return true;
  return false;
}

// The first of the keys that the object holds, whatever its value.
const nlohmann::json* first_present(const nlohmann::json& document,
                                    const std::array<std::string_view, 2>& keys) {
  if (!document.is_object()) return nullptr;
  for (std::string_view key : keys)
    if (auto found = document.find(key); found != document.end()) return &*found;
  return nullptr;
}

std::int64_t token_lifetime(const nlohmann::json& document) {
  const nlohmann::json* lifetime = first_present(document, kLifetimeKeys);
  if (lifetime == nullptr) return kDefaultTokenLifetimeSeconds;
  if (lifetime->is_number_integer() && !lifetime->is_number_unsigned())
    return lifetime->get<std::int64_t>();
  if (lifetime->is_number_unsigned()) {
    auto value = lifetime->get<std::uint64_t>();
    if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return static_cast<std::int64_t>(value);
  }
  return kDefaultTokenLifetimeSeconds;
}

// Now plus the lifetime, held inside the signed 64-bit range.
std::int64_t expiry_from_now(std::int64_t lifetime) {
  const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  std::int64_t expiry = 0;
  if (__builtin_add_overflow(now, lifetime, &expiry))
    return lifetime > 0 ? std::numeric_limits<std::int64_t>::max()
                        : std::numeric_limits<std::int64_t>::min();
  return expiry;
}

// A header value may not hold a line break: the token would add headers of its own.
Result<std::string> bearer_header(std::string_view token) {
  if (token.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
    return Error("токен доступа нельзя передать в заголовке запроса");
  return "Bearer " + std::string(token);
}

platform::HttpRequest json_request(std::string method, const std::string& url) {
  platform::HttpRequest request;
  request.method = std::move(method);
  request.url = url;
  request.headers = {{"Accept", "application/json"}};
  return request;
}

void set_json_body(platform::HttpRequest& request, const nlohmann::json& body) {
  request.headers.emplace_back("Content-Type", "application/json");
  request.body = compact_json(body);
}

// Sends the request and collects its answer, whatever the status. A request that gets no
// answer fails with `unsent`, an answer whose body cannot be read to its end with
// `unreadable` (and a server fault's status).
Result<platform::HttpResponse> exchange(const platform::HttpClient& client,
                                        const platform::HttpRequest& request,
                                        std::string_view unsent, std::string_view unreadable) {
  std::optional<long> answered;
  auto response = send_collecting(client, request, answered);
  if (!response.ok())
    return with_message(
        std::move(response),
        answered ? with_server_status(std::string(unreadable), *answered) : std::string(unsent));
  return response;
}

// The body as JSON, whatever the status; not JSON: `unreadable` (and a server fault's status).
Result<nlohmann::json> answer_document(long status, std::string_view body,
                                       std::string_view unreadable) {
  return with_message(parse_json_document(body),
                      with_server_status(std::string(unreadable), status));
}

std::string logged_document(const nlohmann::json& document) {
  return compact_json(mask_tokens(document));
}

}  // namespace

nlohmann::json mask_tokens(nlohmann::json document) {
  // A stack of our own: a reply may nest deeper than the thread's stack allows.
  std::vector<nlohmann::json*> pending{&document};
  while (!pending.empty()) {
    nlohmann::json* node = pending.back();
    pending.pop_back();
    if (node->is_object()) {
      for (auto it = node->begin(); it != node->end(); ++it) {
        if (is_token_key(it.key())) {
          it.value() = kTokenMask;
        } else if (it.value().is_structured()) {
          pending.push_back(&it.value());
        }
      }
    } else if (node->is_array()) {
      for (auto& element : *node)
        if (element.is_structured()) pending.push_back(&element);
    }
  }
  return document;
}

Result<AccountSession> request_account_session(const platform::HttpClient& client,
                                               const shell::ServiceEndpoints& endpoints,
                                               const LoginRequest& request) {
  const std::string hwid = device_fingerprint();
  const bool with_code = request.totp_code.has_value() && !request.totp_code->empty();
  nlohmann::json body = {{"login", request.login}, {"password", request.password}};
  if (with_code) {
    body["totp_code"] = *request.totp_code;
    body["totpCode"] = *request.totp_code;
  }
  if (!hwid.empty()) body["hwid"] = hwid;
  shell::log_line("Вход: " + endpoints.login_url + ", логин " + request.login +
                  ", hwid: " + yes_no(!hwid.empty()) + ", код: " + yes_no(with_code));

  platform::HttpRequest http = json_request("POST", endpoints.login_url);
  set_json_body(http, body);
  LAUNCHER_TRY_ASSIGN(platform::HttpResponse reply,
                      exchange(client, http, kSignInTransportMessage, kSignInAnswerMessage));
  return read_sign_in_answer(reply.status, reply.body, with_code, request.login);
}

Result<AccountSession> read_sign_in_answer(long status, std::string_view body, bool with_code,
                                           const std::string& login) {
  LAUNCHER_TRY_ASSIGN(nlohmann::json answer, answer_document(status, body, kSignInAnswerMessage));
  shell::log_line("Ответ входа: HTTP " + std::to_string(status) + " " + logged_document(answer));

  if (!platform::is_http_success(status)) {
    if (!with_code && is_two_factor_required(answer)) return Error(std::string(kTwoFactorMarker));
    // A server's fault is no wrong password: its own message, or that it failed, with the status.
    if (status >= 500)
      return Error(with_server_status(response_error_message(answer, kSignInServerFault), status));
    return Error(response_error_message(answer, kSignInDefaultMessage));
  }
  const nlohmann::json* token = first_present(answer, kAccessTokenKeys);
  if (token == nullptr || !token->is_string()) return Error(std::string(kMissingTokenMessage));

  AccountSession session;
  session.access_token = token->get<std::string>();
  if (const nlohmann::json* refresh = first_present(answer, kRefreshTokenKeys);
      refresh != nullptr && refresh->is_string())
    session.refresh_token = refresh->get<std::string>();
  session.expires_at = expiry_from_now(token_lifetime(answer));
  session.login = login;
  return session;
}

Result<UserAccount> fetch_user_account(const platform::HttpClient& client,
                                       const shell::ServiceEndpoints& endpoints,
                                       const std::string& access_token) {
  shell::log_line("Профиль: " + endpoints.me_url + ", токен: " + yes_no(!is_blank(access_token)));
  platform::HttpRequest http = json_request("GET", endpoints.me_url);
  auto authorization = bearer_header(access_token);
  if (!authorization.ok())
    return with_message(Result<UserAccount>(std::move(authorization).error()),
                        kAccountTransportMessage);
  http.headers.emplace_back("Authorization", std::move(authorization).value());

  LAUNCHER_TRY_ASSIGN(platform::HttpResponse reply,
                      exchange(client, http, kAccountTransportMessage, kAccountAnswerMessage));
  return read_account_answer(reply.status, reply.body);
}

Result<UserAccount> read_account_answer(long status, std::string_view body) {
  LAUNCHER_TRY_ASSIGN(nlohmann::json answer, answer_document(status, body, kAccountAnswerMessage));
  shell::log_line("Ответ профиля: HTTP " + std::to_string(status) + " " + logged_document(answer));
  if (!platform::is_http_success(status))
    return Error(with_server_status(std::string(kAccountRefusedMessage), status));

  const nlohmann::json* account = &answer;
  if (answer.is_object())
    if (auto wrapped = answer.find(kProfileReplyAccountKey); wrapped != answer.end())
      account = &*wrapped;
  return with_message(from_json_value<UserAccount>(*account), kAccountContentMessage);
}

Status register_device(const platform::HttpClient& client, const shell::ServiceEndpoints& endpoints,
                       const std::string& access_token) {
  const std::string_view token = trim_unicode(access_token);
  if (token.empty() || is_blank(endpoints.device_url)) return ok_status();
  const std::string hwid = device_fingerprint();
  if (hwid.empty()) return ok_status();
  shell::log_line("Регистрация устройства: " + endpoints.device_url + ", hwid " + hwid);

  platform::HttpRequest http = json_request("POST", endpoints.device_url);
  auto authorization = bearer_header(token);
  if (!authorization.ok())
    return with_message(Status(std::move(authorization).error()), kDeviceTransportMessage);
  http.headers.emplace_back("Authorization", std::move(authorization).value());
  set_json_body(http, {{"hwid", hwid}});
  http.timeout = kDeviceRegistrationTimeLimit;

  auto response = client.send(http);
  if (!response.ok())
    return with_message(Status(std::move(response).error()), kDeviceTransportMessage);
  auto parsed = parse_json_document(response->body);
  nlohmann::json answer = parsed.ok() ? std::move(parsed).value() : nlohmann::json();
  shell::log_line("Ответ регистрации устройства: HTTP " + std::to_string(response->status) + " " +
                  logged_document(answer));
  return ok_status();
}

}  // namespace launcher::account
