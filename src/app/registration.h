// The registration command: the player's form sent to the account service; nothing stored.
#pragma once

#include <string>

#include "app/endpoints.h"
#include "core/error.h"
#include "desktop/app.h"
#include "platform/http_client.h"
#include "records/sign_in_requests.h"

namespace launcher::app {

inline constexpr std::string_view kRegisterTransportMessage =
    "Не удалось связаться с сервером регистрации";
inline constexpr std::string_view kRegisterDefaultMessage =
    "Не удалось зарегистрироваться, попробуйте позже";

// Sends the form's four texts unchanged. A 2xx answer is success without reading its
// body; any other fails with the service's message, else kRegisterDefaultMessage. Logs
// nothing: the form holds the password.
Status register_account(const platform::HttpClient& client, const ServiceEndpoints& endpoints,
                        const RegisterRequest& request);

// "register": the form under kRequestKey; answers null.
Result<std::string> register_command(const desktop::CommandRequest& request);

}  // namespace launcher::app
