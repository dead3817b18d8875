#include "flows/json_fetch.h"

#include <string>
#include <thread>

#include "flows/file_download.h"
#include "flows/http_json.h"
#include "shell/log.h"

namespace launcher::flows {

Result<std::optional<nlohmann::json>> retry_request(const platform::HttpClient& client,
                                                    std::string_view url, bool allow_not_found,
                                                    const RetryLimits& limits) {
  const std::string address(url);
  const std::string limit = std::to_string(limits.attempts);
  Error last_error(std::string("Документ не запрашивался: ") + address);
  for (int attempt = 1; attempt <= limits.attempts; ++attempt) {
    shell::log_line("Запрос документа, попытка " + std::to_string(attempt) + " из " + limit + ": " +
                    address);
    auto answer = http_get_json(client, url, allow_not_found, limits.attempt_deadline);
    if (answer.ok()) return answer;
    // Which wait ran out (the attempt's limit, a silent connection) the client's reason says.
    if (platform::is_http_timeout(answer.error()))
      last_error = Error::wrap("Сервер не ответил: " + address, std::move(answer).error());
    else
      last_error = std::move(answer).error();
    if (attempt < limits.attempts) {
      const auto pause = limits.first_pause * (1LL << (attempt - 1));
      shell::log_line("Повтор через " + std::to_string(pause.count()) + " мс: " + address);
      std::this_thread::sleep_for(pause);
    }
  }
  return last_error;
}

Result<nlohmann::json> fetch_json_with_retry(const platform::HttpClient& client,
                                             std::string_view url, const RetryLimits& limits) {
  LAUNCHER_TRY_ASSIGN(std::optional<nlohmann::json> document,
                      retry_request(client, url, false, limits));
  if (!document) return Error("Документ не найден: " + std::string(url));
  return std::move(*document);
}

}  // namespace launcher::flows
