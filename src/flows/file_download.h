// One transfer of a file's body into a sink, chunk by chunk: nothing of the body is kept
// here, so memory stays at one chunk whatever length the server announces. One request,
// no retries (the install step retries), no size or hash check (the sink verifies).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.h"
#include "flows/cancellation.h"
#include "platform/http_client.h"
#include "sync/install_file.h"

namespace launcher::flows {

// Sent as Accept: any file, never a JSON answer.
inline constexpr std::string_view kDownloadAccept = "application/octet-stream, */*;q=0.8";

struct DownloadLimits {
  // The whole attempt: request, head and body.
  std::chrono::milliseconds attempt_deadline = std::chrono::seconds(900);
  // Longest wait for the next piece of the body.
  std::chrono::milliseconds chunk_deadline = std::chrono::seconds(20);
};

// "20" for whole seconds, "0.5" otherwise.
std::string seconds_text(std::chrono::milliseconds duration);

// GET of `url` with the body handed to `sink` as it arrives. A status outside 200..299
// fails without reading the body; a failed send is the client's error under a fixed
// context naming the URL; running past a deadline fails naming that deadline; the sink's
// error stops the transfer and is returned; a raised `cancel` ends it at the next piece.
// `body_started`, when given, tells whether a 2xx head arrived and the body was read.
Status download_to_sink(const platform::HttpClient& client, const std::string& url,
                        const sync::ChunkSink& sink, const DownloadLimits& limits = {},
                        const Cancellation* cancel = nullptr, bool* body_started = nullptr);

// The text of a download that was stopped because the install is ending.
inline constexpr std::string_view kDownloadCancelledText =
    "Загрузка прервана: установка завершается из-за другой ошибки";

}  // namespace launcher::flows
