// The launcher's data directory and the files it keeps there.
//
// Every call finds (and creates) the data directory afresh and keeps nothing in memory,
// except the log file, which stays open from line to line.
// Whole files are written aside and renamed into place; the session and saved sign-in
// files are sealed with the per-user data protection and readable by the user alone.
// A file that is absent loads as nothing, not as an error.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "records/account_session.h"
#include "records/saved_credentials.h"
#include "records/settings.h"
#include "records/user_account.h"

namespace launcher {

inline constexpr std::string_view kDataFolderName = ".plovark-launcher";
inline constexpr std::string_view kSettingsFileName = "settings.json";
inline constexpr std::string_view kSessionFileName = "session.json";
inline constexpr std::string_view kProfileFileName = "profile.json";
inline constexpr std::string_view kCredentialsFileName = "remember.json";
inline constexpr std::string_view kLogFileName = "launcher.log";
// The message of a data directory that cannot be created.
inline constexpr std::string_view kDataDirErrorMessage = "Нельзя создать папку данных";

// The data directory: the per-user application-data folder, else the home folder, else
// the working folder, joined with kDataFolderName; created with its missing parents, and
// closed to other users (0700, an older open one narrowed). Its files are made 0600.
Result<std::filesystem::path> launcher_data_dir();

// The save family: the record as pretty JSON, written whole under the file name.
Status save_settings_file(std::string_view file_name, const Settings& settings);
Status save_profile_file(std::string_view file_name, const UserAccount& account);
Status save_profile_list(std::string_view file_name, const std::vector<std::string>& list);
// Sealed with the per-user data protection and created readable by the user alone.
Status save_session_file(std::string_view file_name, const AccountSession& session);
Status save_credentials_file(std::string_view file_name, const SavedCredentials& credentials);

// The load family: nothing when the file is absent; an error when it cannot be read,
// opened or parsed. The session and saved sign-in files are unsealed first unless they
// hold a plain JSON object (left by an older version; the next save seals it).
Result<std::optional<Settings>> load_settings_file(std::string_view file_name);
Result<std::optional<UserAccount>> load_account_file(std::string_view file_name);
Result<std::optional<std::vector<std::string>>> load_profile_list(std::string_view file_name);
Result<std::optional<AccountSession>> load_session_file(std::string_view file_name);
Result<std::optional<SavedCredentials>> load_credentials_file(std::string_view file_name);

// True for a load of a sealed file that failed because its content cannot be opened (sealed
// under another key, damaged), as opposed to a file that cannot be read at all.
bool is_unsealing_failure(const Error& error);

// Removes a file of the data directory. Succeeds without doing anything only when the
// file does not exist; any other failure to look at or delete it is an error.
Status remove_data_file(std::string_view file_name);

// Appends the line and a line feed to the log file, in one write. The file is opened at
// the first line and again only when the data directory in effect changes.
Status append_log_line(std::string_view line);

}  // namespace launcher
