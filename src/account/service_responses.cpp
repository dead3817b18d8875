#include "account/service_responses.h"

#include <array>
#include <optional>

#include "core/text.h"
#include "records/record.h"

namespace launcher::account {
namespace {

constexpr std::string_view kDetailKey = "detail";
constexpr std::string_view kMessageKey = "message";
constexpr std::string_view kErrorKey = "error";
constexpr std::string_view kFieldErrorsKey = "errors";
constexpr std::string_view kCodeKey = "code";
constexpr std::string_view kTwoFactorCode = "totp_required";
// Searched for in this order in the lower-cased body.
constexpr std::array<std::string_view, 4> kTwoFactorMarkers = {"totp", "2fa", "two-factor",
                                                               "one-time code"};

// The member `key` of an object; null for a missing key or a body that is no object.
const nlohmann::json* member(const nlohmann::json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  auto found = value.find(key);
  return found == value.end() ? nullptr : &*found;
}

std::optional<std::string> text_member(const nlohmann::json& value, std::string_view key) {
  const nlohmann::json* found = member(value, key);
  if (found == nullptr || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// The first text that a field-errors member yields: itself, or an array's first text.
std::optional<std::string> first_field_error(const nlohmann::json& errors) {
  if (!errors.is_object()) return std::nullopt;
  for (const auto& [key, value] : errors.items()) {  // ascending key order
    if (value.is_string()) return value.get<std::string>();
    if (value.is_array())
      for (const nlohmann::json& element : value)
        if (element.is_string()) return element.get<std::string>();
  }
  return std::nullopt;
}

}  // namespace

std::string response_error_message(const nlohmann::json& body, std::string_view fallback) {
  if (const nlohmann::json* detail = member(body, kDetailKey))
    if (auto message = text_member(*detail, kMessageKey)) return *message;
  if (auto detail = text_member(body, kDetailKey)) return *detail;
  if (auto message = text_member(body, kMessageKey)) return *message;
  if (auto error = text_member(body, kErrorKey)) return *error;
  if (const nlohmann::json* errors = member(body, kFieldErrorsKey))
    if (auto first = first_field_error(*errors)) return *first;
  return std::string(fallback);
}

std::string with_server_status(std::string message, long status) {
  if (status < 500 || status > 599) return message;
  return message + " (ошибка сервера, HTTP " + std::to_string(status) + ")";
}

bool is_two_factor_required(const nlohmann::json& body) {
  if (const nlohmann::json* detail = member(body, kDetailKey)) {
    auto code = text_member(*detail, kCodeKey);
    if (code && code->size() == kTwoFactorCode.size() && to_lower_ascii(*code) == kTwoFactorCode)
      return true;
  }
  const std::string text = to_lower_unicode(to_json_compact(body));
  for (std::string_view marker : kTwoFactorMarkers)
    if (text.find(marker) != std::string::npos) return true;
  return false;
}

}  // namespace launcher::account
