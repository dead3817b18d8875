// The sign-in name and password a launch signs in with: the request's own when both are
// filled in, else the pair the last successful sign-in saved. The password is never logged.
#pragma once

#include <string>
#include <string_view>

#include "core/error.h"
#include "records/launch_request.h"

namespace launcher::account {

struct LaunchCredentials {
  std::string login;
  std::string password;
};

// Log texts.
inline constexpr std::string_view kRequestCredentialsUsedText = "Вход по данным из запроса";
inline constexpr std::string_view kNothingSavedText = "Данных для входа нет нигде";
inline constexpr std::string_view kSavedIncompleteText = "Сохранённые данные неполны";
inline constexpr std::string_view kSavedUsedPrefix = "Вход по сохранённым данным игрока ";
// Errors for the player.
inline constexpr std::string_view kNoCredentialsError =
    "Нет данных для входа. Войдите в аккаунт снова.";
inline constexpr std::string_view kCredentialsIncompleteError =
    "Сохранённые данные для входа неполны. Войдите повторно.";

// The two sources are never mixed; values are returned exactly as sent or stored, the
// blank test alone looks at them trimmed. The error's message is the text for the player
// (or the store's message when the saved pair cannot be read).
Result<LaunchCredentials> resolve_credentials(const LaunchRequest& request);

}  // namespace launcher::account
