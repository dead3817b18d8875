// The Java that starts the game: the player's own when the custom-Java switch is on,
// otherwise the launcher's runtime under the game directory (modern or legacy by game
// version), downloaded and unpacked when its executable is missing.
//
// A runtime archive is executable code, so it is unpacked only when its SHA-256 matches
// the digest configured beside its address; without a known digest nothing is downloaded.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "flows/folder_turns.h"
#include "platform/host.h"
#include "platform/http_client.h"

namespace launcher::flows {

// Below the game directory.
inline constexpr std::string_view kRuntimeRootFolder = "runtime";
inline constexpr std::string_view kModernRuntimeFolder = "java-modern";
inline constexpr std::string_view kLegacyRuntimeFolder = "java-legacy";
// Added to the runtime folder's name for the archive while it is unpacked.
inline constexpr std::string_view kRuntimeArchiveExtension = ".archive";

// Exactly "1" starts the game with the `javaPath` setting.
inline constexpr const char* kCustomJavaVariable = "LAUNCHER_USE_CUSTOM_JAVA";
// Expected SHA-256 (hex) of each runtime archive, beside the address variables.
inline constexpr const char* kModernRuntimeDigestVariable = "LAUNCHER_JAVA_MODERN_SHA256";
inline constexpr const char* kLegacyRuntimeDigestVariable = "LAUNCHER_JAVA_LEGACY_SHA256";

// A runtime download that receives nothing for this long, or takes longer in all, fails.
inline constexpr std::chrono::seconds kRuntimeStallTimeout{60};
inline constexpr std::chrono::hours kRuntimeDownloadDeadline{2};

bool custom_java_enabled();

enum class RuntimeArchiveKind { Zip, TarGz };

// By the address's ending (".zip", ".tar.gz", ".tgz", case-sensitive); none otherwise.
std::optional<RuntimeArchiveKind> runtime_archive_kind(std::string_view url);

// The lower-case digest the archive at `url` must have: the digest variable when set and
// not blank, else the built-in digest when `url` is a built-in address. An error when
// the variable holds no 64-digit hex text.
Result<std::optional<std::string>> runtime_archive_digest(bool modern, std::string_view url);

std::filesystem::path runtime_folder(const std::filesystem::path& game_dir, bool modern);
std::filesystem::path runtime_executable(
    const std::filesystem::path& folder, bool console,
    const platform::HostFacts& host = platform::current_host());

// Replaces `folder` with the runtime unpacked from its verified archive.
Status download_java_runtime(const std::filesystem::path& folder, bool modern,
                             const platform::HttpClient& client);

// How long a launch waits for another one that fills the same runtime folder.
inline constexpr std::chrono::minutes kRuntimeTurnLimit =
    std::chrono::duration_cast<std::chrono::minutes>(kRuntimeDownloadDeadline) +
    std::chrono::minutes(15);

// The Java executable to start for `version_name`. The launcher's runtime is downloaded
// when its executable is missing; one download per runtime folder at a time, and
// `waiting` shows a wait for another one.
Result<std::string> resolve_java_runtime(const std::filesystem::path& game_dir,
                                         std::string_view version_name, std::string_view java_path,
                                         const platform::HttpClient& client, bool console,
                                         const WaitReport& waiting = {});

}  // namespace launcher::flows
