// The account commands: sign-in, registration, session restore and logout. Each takes its
// arguments from the request and hands them to the account client.
#pragma once

#include <string>

#include "core/error.h"
#include "desktop/app.h"

namespace launcher::commands {

// "login": the request under kRequestKey; answers the session with the account.
Result<std::string> login_command(const desktop::CommandRequest& request);
// "register": the form under kRequestKey; answers null.
Result<std::string> register_command(const desktop::CommandRequest& request);
Result<std::string> restore_session_command(const desktop::CommandRequest& request);
Result<std::string> logout_command(const desktop::CommandRequest& request);

}  // namespace launcher::commands
