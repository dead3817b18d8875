/*
 * Holds the JSON and request steps that the service calls share. get_json sends through
 * send_collecting, which notes the status as soon as the head arrives, and passes a complete
 * answer to read_service_document for decoding, parsing, logging and judging. That order matters,
 * since the body is parsed before the status is tested.
 */
#include "account/service_json.h"

#include "core/text.h"
#include "records/record.h"
#include "shell/log.h"

namespace launcher::account {

Result<nlohmann::json> parse_json_document(std::string_view text) {
  // The record reader: the nesting budget holds while parsing, before anything walks it.
  return from_json_text<nlohmann::json>(text);
}

std::string compact_json(const nlohmann::json& document) {
  return to_json_compact(document);  // walks with a stack of its own
}

Result<platform::HttpResponse> send_collecting(const platform::HttpClient& client,
                                               const platform::HttpRequest& request,
                                               std::optional<long>& answered) {
  // Cleared first, so a reused variable cannot carry an earlier status into a request that gets no
  // answer.
  answered.reset();
  auto on_head = [&](const platform::HttpResponse& head) {
    answered = head.status;
    return true;
  };
  return client.stream(request, on_head, nullptr);
}

std::string service_status_message(std::string_view url, long status) {
  return "Сервис " + std::string(url) + " ответил с кодом HTTP " + std::to_string(status);
}

Result<nlohmann::json> get_json(const platform::HttpClient& client, std::string_view url) {
  shell::log_line("Запрос JSON: " + std::string(url));

  platform::HttpRequest request;
  request.url = std::string(url);
  request.headers = {{"Accept", "application/json"}};
  std::optional<long> answered;
  auto response = send_collecting(client, request, answered);
  if (!response.ok()) {
    // With a status known, the connection worked and only the body was lost; otherwise the error
    // names the address.
    if (answered)
      return with_message(Result<nlohmann::json>(std::move(response).error()), kServiceBodyMessage);
    return with_error_context(Result<nlohmann::json>(std::move(response).error()),
                              ErrorContext::Request, url);
  }
  return read_service_document(url, response->status, std::move(response->body));
}

Result<nlohmann::json> read_service_document(std::string_view url, long status, std::string body) {
  // Bytes that are not valid UTF-8 are replaced here, so one bad character does not fail the whole
  // document.
  std::string text = utf8_lossy(body);
  // Frees the raw copy before parsing, so a large answer is not held twice.
  body = std::string();

  // Applies only to addresses containing the marker and precedes the status test, so a blank body
  // gives [] whatever the status.
  if (is_blank(text) && url.find(kEmptyListMarker) != std::string_view::npos) {
    shell::log_line("Пустой ответ HTTP " + std::to_string(status) + " от " + std::string(url) +
                    ": пустой список");
    return nlohmann::json::array();
  }
  auto parsed = parse_json_document(text);
  if (!parsed.ok()) {
    auto failed = with_error_context(std::move(parsed), ErrorContext::JsonParse, url, text);
    // A server's fault says its status rather than that its error page is no JSON.
    if (status >= 500) return with_message(std::move(failed), service_status_message(url, status));
    return failed;
  }
  shell::log_line("Ответ HTTP " + std::to_string(status) + " от " + std::string(url) + ": " +
                  compact_json(*parsed));
  // Reached only by a body that parsed: a 404 with a JSON body is logged above and refused here,
  // while a 404 with an HTML page has already failed as a parse error.
  if (!platform::is_http_success(status)) return Error(service_status_message(url, status));
  return parsed;
}

}  // namespace launcher::account
