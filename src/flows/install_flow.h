// Installation of one server's game instance: the server's manifest, version document,
// build document and the player's optional mods planned against the instance's sync
// state, every planned file made present and verified, stale files removed, the new sync
// state recorded, the auxiliary jar made present. Progress goes out under "install" from
// 3 to 97 percent; the final "ready" event at 100 is also the answer.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "desktop/app.h"
#include "flows/install_step.h"
#include "platform/http_client.h"
#include "records/progress_event.h"
#include "records/server_profile.h"
#include "records/user_account.h"
#include "shell/endpoints.h"

namespace launcher::flows {

// Keys of the manifest and build documents.
inline constexpr const char* kDocumentVersionKey = "version";
// The version key is also looked for inside this object.
inline constexpr const char* kDocumentMetaKey = "meta";
// The sync section: the file list and its rules.
inline constexpr const char* kFilesSectionKey = "sync";
inline constexpr const char* kFileListKey = "files";

inline constexpr std::string_view kInstallStage = "install";
inline constexpr std::string_view kReadyStage = "ready";

// The document's version text: its version key, else the version key of its meta object.
std::optional<std::string> document_version(const nlohmann::json& document);

// Fails with the first fatal error; the sync state is written only when every step before
// it succeeded. A second install of the same instance while one runs, in this process or
// another, is refused.
Result<ProgressEvent> install_flow(const std::string& game_directory,
                                   const std::optional<UserAccount>& account,
                                   std::shared_ptr<const platform::HttpClient> client,
                                   const shell::ServiceEndpoints& endpoints,
                                   const desktop::AppHandle& app, const ServerProfile& profile,
                                   const StepLimits& limits = {});

}  // namespace launcher::flows
