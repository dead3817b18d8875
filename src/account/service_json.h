// The one-shot JSON GET behind the news and server-list commands: one attempt, no time
// limit of its own, the body parsed before the status is looked at.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "core/error.h"
#include "platform/http_client.h"

namespace launcher::account {

// An empty answer from an address that holds this text reads as an empty list.
inline constexpr std::string_view kEmptyListMarker = "/news";
// The context of a body that cannot be read to its end.
inline constexpr std::string_view kServiceBodyMessage = "Не удалось дочитать ответ сервиса";

// One JSON document: JSON white space may follow it; a byte-order mark may not lead it; at
// most kJsonMaxOpenLevels objects and arrays open at once (refused while parsing, so no
// deeper document ever exists to be walked).
Result<nlohmann::json> parse_json_document(std::string_view text);

// The document as one compact line for the log (invalid UTF-8 replaced), written without
// recursion.
std::string compact_json(const nlohmann::json& document);

// Sends the request with the body collected in memory. `answered` gets the answer's status
// once its body has begun, so that a failure after that is known as one of reading it.
Result<platform::HttpResponse> send_collecting(const platform::HttpClient& client,
                                               const platform::HttpRequest& request,
                                               std::optional<long>& answered);

// The message of a parsed answer whose status is not 2xx.
std::string service_status_message(std::string_view url, long status);

// GETs `url` (used as given) asking for JSON and answers the body as one JSON document.
// Fails under the request context (naming the URL) when the request cannot be sent, under
// kServiceBodyMessage when the body cannot be read, under the parse context (naming the URL
// and quoting the text, invalid UTF-8 replaced) when the body is not one JSON document, and
// with service_status_message when a parsed answer's status is outside 200..299.
Result<nlohmann::json> get_json(const platform::HttpClient& client, std::string_view url);

// What get_json makes of an answer that has arrived (status and whole body), from the text
// on: the empty-list case, the parse, the log line, the status.
Result<nlohmann::json> read_service_document(std::string_view url, long status, std::string body);

}  // namespace launcher::account
