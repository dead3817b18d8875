#include "flows/http_json.h"

#include "account/service_json.h"
#include "shell/log.h"

namespace launcher::flows {
namespace {

static_assert(kCacheControlValue.size() == 46 && kPragmaValue.size() == 8 &&
              kExpiresValue.size() == 1);

}  // namespace

std::string status_error_text(std::string_view url, long status) {
  return "Сервер " + std::string(url) + " ответил с кодом HTTP " + std::to_string(status);
}

Result<std::optional<nlohmann::json>> http_get_json(const platform::HttpClient& client,
                                                    std::string_view url, bool allow_not_found,
                                                    std::chrono::milliseconds time_limit) {
  platform::HttpRequest request;
  request.url = std::string(url);
  request.headers = {{"Accept", "application/json"},
                     {"Cache-Control", std::string(kCacheControlValue)},
                     {"Pragma", std::string(kPragmaValue)},
                     {"Expires", std::string(kExpiresValue)}};
  request.timeout = time_limit;

  bool head_seen = false;
  long status = 0;
  auto on_head = [&](const platform::HttpResponse& head) {
    head_seen = true;
    status = head.status;
    shell::log_line("HTTP " + std::to_string(status) + " от " + std::string(url));
    if (allow_not_found && status == 404) {
      shell::log_line("Документа нет, пропущен: " + std::string(url));
      return false;
    }
    return platform::is_http_success(status);
  };
  auto response = client.stream(request, on_head, nullptr);
  if (!response.ok()) {
    // A failure after the head is one of reading the body.
    return with_error_context(Result<std::optional<nlohmann::json>>(std::move(response).error()),
                              head_seen ? ErrorContext::JsonBody : ErrorContext::Request, url);
  }
  if (allow_not_found && status == 404) return std::optional<nlohmann::json>();
  if (!platform::is_http_success(status)) return Error(status_error_text(url, status));

  auto parsed = account::parse_json_document(response->body);
  if (!parsed.ok())
    return with_error_context(Result<std::optional<nlohmann::json>>(std::move(parsed).error()),
                              ErrorContext::JsonBody, url);
  return std::optional<nlohmann::json>(std::move(parsed).value());
}

}  // namespace launcher::flows
