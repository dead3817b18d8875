// The launcher's one HTTP client (libcurl): http and https only, also on redirects; TLS
// certificates and host names always verified; the system's proxy variables honoured;
// every request carries the launcher's User-Agent. Safe to use from any thread: each
// request has its own transfer (handles are reused, one per concurrent request), and
// connections, DNS answers and TLS sessions are shared. The trust store is read once for
// the process, at the first TLS connection, from $CURL_CA_BUNDLE, else $SSL_CERT_FILE, else
// the system's bundle; without a readable one no TLS connection succeeds.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "core/error.h"

namespace launcher::platform {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// Bounds on the waits of one request; zero: no bound of that kind.
struct HttpLimits {
  // Establishing the connection (name lookup, TCP and TLS).
  std::chrono::milliseconds connect{0};
  // Receiving nothing at all, at any point of the request.
  std::chrono::milliseconds stall{0};
  // The whole request: connection, answer and body.
  std::chrono::milliseconds overall{0};
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HttpHeaders headers;
  std::optional<std::string> body;  // sent as is; set a Content-Type header with it
  // Whole-request limit; zero: none.
  std::chrono::milliseconds timeout{0};
  // Limit for establishing the connection; zero: libcurl's default.
  std::chrono::milliseconds connect_timeout{0};
  // A transfer that receives nothing for this long fails (a time-out); zero: no limit.
  // Checked about once a second, so it ends within a second after the limit.
  std::chrono::milliseconds stall_timeout{0};
  // Polled about once a second while the transfer runs; true ends it with an error.
  std::function<bool()> cancelled;
  // The most body bytes `send` keeps in memory; zero: the client's default. A longer
  // answer fails as it arrives, before it is held whole. Streamed bodies are the
  // caller's to bound.
  std::size_t max_body_bytes = 0;
};

// A status in 200..299.
inline bool is_http_success(long status) {
  return status >= 200 && status < 300;
}

struct HttpResponse {
  long status = 0;
  HttpHeaders headers;    // of the final response, names in lower case
  std::string body;       // empty for a streamed request
  std::string final_url;  // after redirects

  // The first header of that name (lower case), if any.
  std::optional<std::string> header(std::string_view name) const;
};

// Errors of a failed transfer carry a code in this category (the libcurl code), so
// callers can tell a time-out from other failures. Their message says the cause in the
// player's language (the name was not found, the connection was refused, no answer came
// within the limit); libcurl's own detail is kept as the cause below it.
const std::error_category& http_category();
bool is_http_timeout(const Error& error);

// Decides, from the final response head, whether the body is read.
using HeadCallback = std::function<bool(const HttpResponse& head)>;
// Takes one chunk of the body; an error stops the transfer and is returned.
using ChunkCallback = std::function<Status(std::string_view chunk)>;

// The schemes a request may be redirected to: a request that started on https never follows a
// redirect down to plain http, where a POST body (a password) would be sent again in the clear.
const char* redirect_protocols(std::string_view url);

struct HttpClientOptions {
  std::string user_agent;
  long max_redirects = 10;
  // Applied to every request for each limit the request leaves at zero, so that no request
  // of the launcher waits for ever on a peer that accepts and never answers.
  HttpLimits default_limits{};
  // The body budget of a request that leaves `max_body_bytes` at zero. Service answers are
  // small JSON documents; a peer that sends without end must not fill the memory.
  std::size_t max_body_bytes = std::size_t{64} << 20;
};

class HttpClient {
 public:
  static Result<std::shared_ptr<HttpClient>> create(HttpClientOptions options);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // The whole response, body in memory.
  Result<HttpResponse> send(const HttpRequest& request) const;
  Result<HttpResponse> get(std::string url, HttpHeaders headers = {},
                           std::chrono::milliseconds timeout = {}) const;
  // POST of a JSON text with Content-Type application/json.
  Result<HttpResponse> post_json(std::string url, std::string json, HttpHeaders headers = {},
                                 std::chrono::milliseconds timeout = {}) const;

  // Streams the body through `on_chunk` as it arrives. `on_head` sees the final head
  // first and may decline the body (the result is then the head alone, not an error).
  Result<HttpResponse> stream(const HttpRequest& request, const HeadCallback& on_head,
                              const ChunkCallback& on_chunk) const;

  const std::string& user_agent() const;

 private:
  struct Shared;
  explicit HttpClient(std::unique_ptr<Shared> shared);
  std::unique_ptr<Shared> shared_;
};

}  // namespace launcher::platform
