#include "flows/file_download.h"

#include <cstdio>

namespace launcher::flows {
namespace {

bool is_cancelled(const Cancellation* cancel) {
  return cancel != nullptr && cancel->cancelled();
}

}  // namespace

std::string seconds_text(std::chrono::milliseconds duration) {
  const long long ms = duration.count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000);
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", static_cast<double>(ms) / 1000.0);
  return text;
}

Status download_to_sink(const platform::HttpClient& client, const std::string& url,
                        const sync::ChunkSink& sink, const DownloadLimits& limits,
                        const Cancellation* cancel, bool* body_started) {
  platform::HttpRequest request;
  request.url = url;
  request.headers = {{"Accept", std::string(kDownloadAccept)}};
  request.timeout = limits.attempt_deadline;
  request.stall_timeout = limits.chunk_deadline;
  if (cancel != nullptr) request.cancelled = [cancel] { return cancel->cancelled(); };

  if (body_started != nullptr) *body_started = false;
  bool head_seen = false;
  bool stopped_at_head = false;
  long status = 0;
  auto on_head = [&](const platform::HttpResponse& head) {
    head_seen = true;
    status = head.status;
    stopped_at_head = is_cancelled(cancel);
    const bool read_body = platform::is_http_success(status) && !stopped_at_head;
    if (body_started != nullptr) *body_started = read_body;
    return read_body;
  };
  auto on_chunk = [&](std::string_view chunk) -> Status {
    if (is_cancelled(cancel)) return Error(std::string(kDownloadCancelledText));
    return sink(chunk);
  };

  const auto started = std::chrono::steady_clock::now();
  auto response = client.stream(request, on_head, on_chunk);
  if (!response.ok()) {
    Error error = std::move(response).error();
    if (is_cancelled(cancel)) return Error(std::string(kDownloadCancelledText));
    if (platform::is_http_timeout(error)) {
      const auto elapsed = std::chrono::steady_clock::now() - started;
      // These messages say the reason themselves, so they carry the code.
      const std::error_code code = error.code();
      if (elapsed + std::chrono::milliseconds(50) >= limits.attempt_deadline)
        return Error::wrap(
            "Загрузка не уложилась в " + seconds_text(limits.attempt_deadline) + " с: " + url, code,
            std::move(error));
      return Error::wrap(
          "Сервер не присылал данных дольше " + seconds_text(limits.chunk_deadline) + " с: " + url,
          code, std::move(error));
    }
    if (!head_seen) return Error::wrap("Не удалось отправить запрос " + url, std::move(error));
    return error;  // reading the body failed, or the sink refused a piece
  }
  if (stopped_at_head) return Error(std::string(kDownloadCancelledText));
  if (!platform::is_http_success(status))
    return Error("Сервер ответил статусом " + std::to_string(status) + " на запрос " + url);
  return {};
}

}  // namespace launcher::flows
