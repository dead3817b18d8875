// The account service's sign-in, own-profile and device-registration requests.
//
// The password and the one-time code are never logged; token values are masked in every
// logged answer, and no error text carries a secret.
#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/error.h"
#include "platform/http_client.h"
#include "records/account_session.h"
#include "records/sign_in_requests.h"
#include "records/user_account.h"
#include "shell/endpoints.h"

namespace launcher::account {

// The whole error text of a sign-in that needs a one-time code; the front end compares it.
inline constexpr std::string_view kTwoFactorMarker = "TOTP_REQUIRED";

inline constexpr std::string_view kSignInTransportMessage =
    "Не удалось связаться с сервером авторизации";
inline constexpr std::string_view kSignInAnswerMessage =
    "Сервер авторизации прислал ответ, который не удалось прочитать";
inline constexpr std::string_view kSignInDefaultMessage =
    "Не удалось войти: проверьте логин и пароль";
inline constexpr std::string_view kSignInServerFault = "Сервер авторизации не смог выполнить вход";
inline constexpr std::string_view kMissingTokenMessage =
    "Сервер авторизации не выдал токен доступа";
inline constexpr std::string_view kAccountTransportMessage = "Не удалось запросить профиль игрока";
inline constexpr std::string_view kAccountAnswerMessage =
    "Сервер прислал профиль игрока, который не удалось прочитать";
inline constexpr std::string_view kAccountRefusedMessage = "Сервер отказал в выдаче профиля игрока";
inline constexpr std::string_view kAccountContentMessage = "Профиль игрока имеет неверный вид";
inline constexpr std::string_view kDeviceTransportMessage =
    "Не удалось зарегистрировать устройство";

// Token lifetime when the answer gives none that is usable.
inline constexpr std::int64_t kDefaultTokenLifetimeSeconds = 3600;
// Bound on the whole device registration.
inline constexpr std::chrono::seconds kDeviceRegistrationTimeLimit{8};

// The document with the value of every token member, at any depth, replaced by a mask.
nlohmann::json mask_tokens(nlohmann::json document);

// Signs in with the request's name, password, one-time code (when not empty) and the
// device identifier. A refusal that asks for a code while the request carried none fails
// with kTwoFactorMarker as its whole text; another refusal with the service's message.
Result<AccountSession> request_account_session(const platform::HttpClient& client,
                                               const shell::ServiceEndpoints& endpoints,
                                               const LoginRequest& request);

// The signed-in player's account, read with the access token exactly as given.
Result<UserAccount> fetch_user_account(const platform::HttpClient& client,
                                       const shell::ServiceEndpoints& endpoints,
                                       const std::string& access_token);

// What the two requests above make of an answer that has arrived (status and whole body):
// the body read as JSON whatever the status, logged with its tokens masked, then judged.
Result<AccountSession> read_sign_in_answer(long status, std::string_view body, bool with_code,
                                           const std::string& login);
Result<UserAccount> read_account_answer(long status, std::string_view body);

// Registers this device for the token's player; skipped (success) when the token or the
// address is blank. Any answer counts as success; only a request that fails is an error.
Status register_device(const platform::HttpClient& client, const shell::ServiceEndpoints& endpoints,
                       const std::string& access_token);

}  // namespace launcher::account
