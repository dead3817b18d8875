// Reading the account service's error bodies: the message for the player, and whether
// the service asks for a one-time two-factor code.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace launcher::account {

// The service's own message from the first place that holds one as text ("detail" as an
// object's "message", "detail", "message", "error", then the first text of the "errors"
// object's members in key order), else `fallback`. Texts are returned as found.
std::string response_error_message(const nlohmann::json& body, std::string_view fallback);

// True when "detail"."code" is "totp_required" (ASCII letters in any case), or when the
// body's compact JSON text, lower-cased, mentions a two-factor marker anywhere.
bool is_two_factor_required(const nlohmann::json& body);

// `message` for an answer of `status`; a server's fault (5xx) also says its status.
std::string with_server_status(std::string message, long status);

}  // namespace launcher::account
