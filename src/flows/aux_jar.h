// The launcher's auxiliary jar below the game directory: downloaded once, then reused.
// It runs inside the game as a Java agent, so a download becomes the jar only when its
// SHA-256 matches the digest configured with its address.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "flows/file_download.h"
#include "flows/folder_turns.h"
#include "platform/http_client.h"

namespace launcher::flows {

// Replace the built-in address; a replaced address takes its digest only from the
// second variable.
inline constexpr std::string_view kAuxJarUrlVariable = "LAUNCHER_AUX_JAR_URL";
inline constexpr std::string_view kAuxJarSha256Variable = "LAUNCHER_AUX_JAR_SHA256";

struct AuxJarSource {
  std::string url;
  std::string sha256;  // hex; empty: not configured, nothing is accepted
};

// How long a run waits for another one to finish fetching the jar: longer than one
// download attempt may last.
inline constexpr std::chrono::minutes kAuxJarTurnLimit{20};

// The configured sources, tried in order: the variables' address, else the built-in one.
std::vector<AuxJarSource> aux_jar_sources();

// Fails, naming the address, when the jar is missing and a source has no digest: such a
// download could never be accepted. Flows call it before they touch or fetch anything.
Status check_aux_jar_sources(const std::filesystem::path& root,
                             const std::vector<AuxJarSource>& sources = aux_jar_sources());

// The jar's path: present already (no network, no clean-up), or downloaded from the first
// source that answers, after the folder was cleared of older versions.
// `waiting` shows a wait for the folder's turn while another run fetches the jar.
Result<std::filesystem::path> ensure_aux_jar(const std::filesystem::path& root,
                                             const platform::HttpClient& client,
                                             const std::vector<AuxJarSource>& sources,
                                             const DownloadLimits& limits = {},
                                             const WaitReport& waiting = {});
Result<std::filesystem::path> ensure_aux_jar(const std::filesystem::path& root,
                                             const platform::HttpClient& client,
                                             const WaitReport& waiting = {});

}  // namespace launcher::flows
