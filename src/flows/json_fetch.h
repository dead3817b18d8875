// The install's documents (manifest, version document, build document) fetched with a
// bounded retry: every attempt has its own time limit, the pauses between them grow.
#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "core/error.h"
#include "platform/http_client.h"

namespace launcher::flows {

struct RetryLimits {
  int attempts = 3;
  // Covers the request, the answer and the body of one attempt.
  std::chrono::milliseconds attempt_deadline = std::chrono::seconds(18);
  // After attempt n the pause is this shifted left by n - 1.
  std::chrono::milliseconds first_pause = std::chrono::milliseconds(400);
};

// The document, or none for a 404 when `allow_not_found` (never retried). Every other
// failure is retried alike; after the last attempt its error is the answer.
Result<std::optional<nlohmann::json>> retry_request(const platform::HttpClient& client,
                                                    std::string_view url, bool allow_not_found,
                                                    const RetryLimits& limits = {});

// A document that must exist: a 404 is an ordinary failure.
Result<nlohmann::json> fetch_json_with_retry(const platform::HttpClient& client,
                                             std::string_view url, const RetryLimits& limits = {});

}  // namespace launcher::flows
