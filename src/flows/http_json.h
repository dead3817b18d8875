// One attempt of a JSON GET for the install flow; its retry decides about attempts and
// pauses.
#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "platform/http_client.h"

namespace launcher::flows {

// Headers of every request, in this order.
inline constexpr std::string_view kCacheControlValue =
    "no-store, no-cache, must-revalidate, max-age=0";
inline constexpr std::string_view kPragmaValue = "no-cache";
inline constexpr std::string_view kExpiresValue = "0";

// The text of the status error, also its whole message.
std::string status_error_text(std::string_view url, long status);

// Sends one GET and logs the answer's status. A 2xx answer gives its body parsed as one
// JSON value (null included); a 404 gives none when `allow_not_found`; every other status
// is an error naming the URL and the status, and its body is never read. A failed send is
// the client's error under the request-failure context, a body that cannot be read or is
// not one JSON value is an error under the response-body context. `time_limit` is the
// caller's bound on the whole call (zero: none); running out is the client's time-out.
Result<std::optional<nlohmann::json>> http_get_json(const platform::HttpClient& client,
                                                    std::string_view url, bool allow_not_found,
                                                    std::chrono::milliseconds time_limit = {});

}  // namespace launcher::flows
