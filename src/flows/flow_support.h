// Small pieces the install and launch flows share.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "game/version_folders.h"
#include "records/server_profile.h"

namespace launcher::flows {

// The fields of the profile that name its folders below the game directory.
game::ProfileFields profile_fields(const ServerProfile& profile);

// Creates the folder with its parents; the error's context is `what` and the folder.
Status create_folder(const std::filesystem::path& folder, std::string_view what);

// An optional text as the log shows it: Some("text"), or None.
std::string debug_form(const std::optional<std::string>& text);

}  // namespace launcher::flows
