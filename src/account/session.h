// Session restore and logout: the stored session and account brought back into the
// shared state, or forgotten with their files.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/error.h"
#include "shell/state.h"

namespace launcher::account {

// The members of the restore answer; the front end reads the same texts.
inline constexpr std::string_view kRestoredSessionKey = "session";
inline constexpr std::string_view kRestoredAccountKey = "profile";

// Reads the session and profile files (an unreadable one fails and changes nothing), puts
// each stored record into the state (a record without a file leaves its member as it
// was) and answers {"session": ..., "profile": ...} with null for what is not stored. No
// request goes to the account service.
Result<nlohmann::json> restore_session(shell::AppState& state);

// Empties the session and account members, then deletes the session, profile and saved
// sign-in files in that order; the first deletion that fails is the answer and the files
// after it stay.
Status logout(shell::AppState& state);

}  // namespace launcher::account
