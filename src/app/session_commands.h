// Session restore and logout: the stored session and account brought back into the
// shared state, or forgotten with their files.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "app/state.h"
#include "core/error.h"
#include "desktop/app.h"

namespace launcher::app {

// Reads the session and profile files (an unreadable one fails and changes nothing), puts
// each stored record into the state (a record without a file leaves its member as it
// was) and answers {"session": ..., "profile": ...} with null for what is not stored. No
// request goes to the account service.
Result<nlohmann::json> restore_session(AppState& state);

// Empties the session and account members, then deletes the session, profile and saved
// sign-in files in that order; the first deletion that fails is the answer and the files
// after it stay.
Status logout(AppState& state);

Result<std::string> restore_session_command(const desktop::CommandRequest& request);
Result<std::string> logout_command(const desktop::CommandRequest& request);

}  // namespace launcher::app
