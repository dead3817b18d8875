// Registration: the player's form sent to the account service; nothing stored.
#pragma once

#include <string>

#include "core/error.h"
#include "platform/http_client.h"
#include "records/sign_in_requests.h"
#include "shell/endpoints.h"

namespace launcher::account {

inline constexpr std::string_view kRegisterTransportMessage =
    "Не удалось связаться с сервером регистрации";
inline constexpr std::string_view kRegisterDefaultMessage =
    "Не удалось зарегистрироваться, попробуйте позже";

// Sends the form's four texts unchanged. A 2xx answer is success without reading its
// body; any other fails with the service's message, else kRegisterDefaultMessage. Logs
// nothing: the form holds the password.
Status register_account(const platform::HttpClient& client,
                        const shell::ServiceEndpoints& endpoints, const RegisterRequest& request);

}  // namespace launcher::account
