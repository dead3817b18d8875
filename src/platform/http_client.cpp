#include "platform/http_client.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <new>
#include <vector>

#include "core/text.h"

namespace launcher::platform {

namespace {

constexpr const char* kProtocols = "http,https";

class HttpCategory : public ReasonCategory {
 public:
  const char* name() const noexcept override { return "http"; }
  std::string message(int code) const override {
    return curl_easy_strerror(static_cast<CURLcode>(code));
  }
};

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// "20 с", "1.5 с": a limit as the player reads it.
std::string seconds_text(std::chrono::milliseconds limit) {
  const long long ms = limit.count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " с";
  std::string text = std::to_string(ms / 1000) + "." + std::to_string(ms % 1000 / 100);
  return text + " с";
}

std::string connect_failure_text(long os_errno) {
  switch (os_errno) {
    case ECONNREFUSED:
    case ENETUNREACH:
    case EHOSTUNREACH:
      return os_reason_text(std::error_code(static_cast<int>(os_errno), std::generic_category()));
    case ETIMEDOUT:
      return "соединение не установлено: время ожидания истекло";
    default:
      return "не удалось установить соединение";
  }
}

// The cause of a failed transfer in the player's language.
std::string cause_text(CURLcode code, long os_errno) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return "имя узла не найдено";
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "имя прокси-сервера не найдено";
    case CURLE_COULDNT_CONNECT:
      return connect_failure_text(os_errno);
    case CURLE_OPERATION_TIMEDOUT:
      return "время ожидания истекло";
    case CURLE_SSL_CONNECT_ERROR:
      return "не удалось установить защищённое соединение";
    case CURLE_PEER_FAILED_VERIFICATION:
      return "сертификат сервера не прошёл проверку";
    case CURLE_SSL_CACERT_BADFILE:
      return "не удалось прочитать сертификаты удостоверяющих центров";
    case CURLE_TOO_MANY_REDIRECTS:
      return "слишком много перенаправлений";
    case CURLE_UNSUPPORTED_PROTOCOL:
      return "адрес или перенаправление с недопустимой схемой";
    case CURLE_URL_MALFORMAT:
      return "неверный адрес";
    case CURLE_GOT_NOTHING:
      return "сервер закрыл соединение, не ответив";
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      return "соединение прервано";
    case CURLE_PARTIAL_FILE:
      return "ответ оборвался";
    case CURLE_WEIRD_SERVER_REPLY:
      return "сервер прислал ответ не по протоколу HTTP";
    case CURLE_BAD_CONTENT_ENCODING:
      return "ответ в неизвестном сжатии";
    case CURLE_ABORTED_BY_CALLBACK:
      return "передача отменена";
    case CURLE_OUT_OF_MEMORY:
      return "не хватило памяти";
    case CURLE_WRITE_ERROR:
      return "не удалось принять данные ответа";
    default:
      return "ошибка передачи данных (код " + std::to_string(static_cast<int>(code)) + ")";
  }
}

// Our text over libcurl's detail, which stays below it for the log.
Error transfer_error(CURLcode code, const char* detail, std::string cause = {}, long os_errno = 0) {
  std::string message = curl_easy_strerror(code);
  if (detail != nullptr && detail[0] != '\0') {
    std::string d = detail;
    while (!d.empty() && (d.back() == '\n' || d.back() == '\r')) d.pop_back();
    if (d != message) message += ": " + d;
  }
  if (cause.empty()) cause = cause_text(code, os_errno);
  return Error::wrap(std::move(cause), std::error_code(code, http_category()),
                     Error(std::move(message)));
}

Error url_error(std::string_view reason) {
  return Error("неверный адрес: " + std::string(reason),
               std::error_code(CURLE_URL_MALFORMAT, http_category()));
}

struct UrlHandle {
  CURLU* h = curl_url();
  ~UrlHandle() { curl_url_cleanup(h); }
};

// Parses `url` strictly (no guessed scheme) into `out`.
Status parse_url(std::string_view url, UrlHandle& out) {
  if (out.h == nullptr) return url_error("не хватило памяти");
  std::string text(url);
  CURLUcode rc = curl_url_set(out.h, CURLUPART_URL, text.c_str(), 0);
  if (rc != CURLUE_OK)
    return Error::wrap("неверный адрес", std::error_code(CURLE_URL_MALFORMAT, http_category()),
                       Error(curl_url_strerror(rc)));
  char* scheme = nullptr;
  char* host = nullptr;
  std::string s, hst;
  if (curl_url_get(out.h, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK && scheme) s = lower(scheme);
  if (curl_url_get(out.h, CURLUPART_HOST, &host, 0) == CURLUE_OK && host) hst = host;
  curl_free(scheme);
  curl_free(host);
  if (s != "http" && s != "https") return url_error("допустимы только адреса http и https");
  if (hst.empty()) return url_error("в адресе нет имени узла");
  return {};
}

struct Transfer {
  using Clock = std::chrono::steady_clock;

  HttpResponse response;
  bool head_seen = false;
  bool declined = false;
  std::optional<Error> chunk_error;
  bool out_of_memory = false;
  std::size_t max_body = 0;  // for a body kept in memory; zero: none
  bool too_large = false;
  std::exception_ptr thrown;
  const HeadCallback* on_head = nullptr;
  const ChunkCallback* on_chunk = nullptr;
  CURL* easy = nullptr;
  // Stall and cancel checks.
  std::chrono::milliseconds stall_timeout{0};
  const std::function<bool()>* cancelled = nullptr;
  Clock::time_point last_data = Clock::now();
  curl_off_t last_down = 0;
  curl_off_t last_up = 0;
  bool stalled = false;
  bool aborted = false;

  void finish_head() {
    if (head_seen) return;
    head_seen = true;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.status);
    char* url = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url)
      response.final_url = url;
    if (on_head && *on_head && !(*on_head)(response)) declined = true;
  }

  // No exception may cross libcurl's C frames: one from our callbacks (memory running out
  // for a huge answer, a caller's callback) ends the transfer as its error.
  // Nothing here may allocate: memory may just have run out. The error is made once the
  // transfer has ended and its body is let go.
  template <typename F>
  static size_t guarded(void* user, size_t failed, F&& callback) noexcept {
    auto* t = static_cast<Transfer*>(user);
    try {
      return callback();
    } catch (const std::bad_alloc&) {
      t->out_of_memory = true;
    } catch (...) {
      t->thrown = std::current_exception();
    }
    return failed;
  }
  static size_t on_header(char* data, size_t size, size_t count, void* user) {
    return guarded(user, 0, [&] { return take_header(data, size, count, user); });
  }
  static size_t on_body(char* data, size_t size, size_t count, void* user) {
    return guarded(user, CURL_WRITEFUNC_ERROR, [&] { return take_body(data, size, count, user); });
  }

  static size_t take_header(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    if (line.substr(0, 5) == "HTTP/") {
      t->response.headers.clear();  // a new response (after a redirect or 100 Continue)
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
      std::string name = lower(std::string(line.substr(0, colon)));
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
      while (!value.empty() && (value.back() == '\r' || value.back() == '\n' ||
                                value.back() == ' ' || value.back() == '\t'))
        value.remove_suffix(1);
      t->response.headers.emplace_back(std::move(name), std::string(value));
    }
    return size * count;
  }

  static int on_progress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
    auto* t = static_cast<Transfer*>(user);
    const Clock::time_point now = Clock::now();
    if (down != t->last_down || up != t->last_up) {
      t->last_down = down;
      t->last_up = up;
      t->last_data = now;
    } else if (t->stall_timeout.count() > 0 && now - t->last_data >= t->stall_timeout) {
      t->stalled = true;
      return 1;
    }
    if (t->cancelled != nullptr && (*t->cancelled)()) {
      t->aborted = true;
      return 1;
    }
    return 0;
  }

  static size_t take_body(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    t->finish_head();
    if (t->declined) return CURL_WRITEFUNC_ERROR;
    std::string_view chunk(data, n);
    if (t->on_chunk == nullptr) {
      if (t->max_body > 0 && n > t->max_body - t->response.body.size()) {
        t->too_large = true;
        return CURL_WRITEFUNC_ERROR;
      }
      t->response.body.append(chunk);
      return n;
    }
    Status taken = (*t->on_chunk)(chunk);
    if (!taken.ok()) {
      t->chunk_error = std::move(taken).error();
      return CURL_WRITEFUNC_ERROR;
    }
    return n;
  }
};

}  // namespace

const std::error_category& http_category() {
  static const HttpCategory category;
  return category;
}

bool is_http_timeout(const Error& error) {
  return error.code() == std::error_code(CURLE_OPERATION_TIMEDOUT, http_category());
}

std::optional<std::string> HttpResponse::header(std::string_view name) const {
  std::string wanted = lower(std::string(name));
  for (const auto& [key, value] : headers)
    if (key == wanted) return value;
  return std::nullopt;
}

namespace {

// Connections kept open between transfers: more than the install's parallel downloads, so
// a finished transfer never closes a connection another one is about to reuse.
constexpr long kConnectionCacheSize = 64;

// The trust store, read once for the process from the CA bundle in effect
// ($CURL_CA_BUNDLE, else $SSL_CERT_FILE, else libcurl's own bundle and folder) and handed to
// every TLS connection; without it each new connection would read and parse the whole
// bundle again. It is read when the first TLS connection needs it, not at start-up: parsing
// the system's bundle takes longer than everything else the launcher does before its
// window. Null when it cannot be read.
X509_STORE* shared_trust_store() {
  static X509_STORE* const store = []() -> X509_STORE* {
    std::string file, folder;
    for (const char* name : {"CURL_CA_BUNDLE", "SSL_CERT_FILE"}) {
      const char* value = std::getenv(name);
      if (value != nullptr && *value != '\0') {
        file = value;
        break;
      }
    }
    if (file.empty()) {
      CURL* probe = curl_easy_init();
      if (probe == nullptr) return nullptr;
      char* text = nullptr;
      if (curl_easy_getinfo(probe, CURLINFO_CAINFO, &text) == CURLE_OK && text) file = text;
      text = nullptr;
      if (curl_easy_getinfo(probe, CURLINFO_CAPATH, &text) == CURLE_OK && text) folder = text;
      curl_easy_cleanup(probe);
    }
    X509_STORE* loaded = X509_STORE_new();
    if (loaded == nullptr) return nullptr;
    bool any = !file.empty() && X509_STORE_load_file(loaded, file.c_str()) == 1;
    // A folder of hashed certificates is looked up per certificate, not read whole.
    if (!folder.empty() && X509_STORE_load_path(loaded, folder.c_str()) == 1) any = true;
    if (!any) {
      X509_STORE_free(loaded);
      return nullptr;
    }
    // As libcurl sets up its own stores: a trusted intermediate ends the chain.
    X509_STORE_set_flags(loaded, X509_V_FLAG_PARTIAL_CHAIN);
    return loaded;
  }();
  return store;
}

// Without a store no certificate is trusted: the connection fails rather than trusting
// whatever libcurl would find by itself.
CURLcode use_shared_trust_store(CURL*, void* ssl_ctx, void*) {
  X509_STORE* store = shared_trust_store();
  if (store == nullptr) return CURLE_SSL_CACERT_BADFILE;
  SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_ctx), store);
  return CURLE_OK;
}

}  // namespace

struct HttpClient::Shared {
  HttpClientOptions options;
  std::once_flag ready_once;
  Status ready_status;
  CURLSH* share = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
  // Transfer handles between requests: each worker in effect keeps one, with its caches.
  std::mutex idle_mutex;
  std::vector<CURL*> idle;

  // Sets libcurl up once; its failure, if any, is every request's.
  Status ready();

  CURL* take_handle() {
    {
      std::lock_guard lock(idle_mutex);
      if (!idle.empty()) {
        CURL* easy = idle.back();
        idle.pop_back();
        return easy;
      }
    }
    return curl_easy_init();
  }
  void give_back(CURL* easy) {
    curl_easy_reset(easy);  // options only; the connections stay in the shared cache
    std::lock_guard lock(idle_mutex);
    idle.push_back(easy);
  }

  ~Shared() {
    for (CURL* easy : idle) curl_easy_cleanup(easy);
    if (share) curl_share_cleanup(share);
  }
};

HttpClient::HttpClient(std::unique_ptr<Shared> shared) : shared_(std::move(shared)) {}
HttpClient::~HttpClient() = default;

Result<std::shared_ptr<HttpClient>> HttpClient::create(HttpClientOptions options) {
  auto shared = std::make_unique<Shared>();
  shared->options = std::move(options);
  return std::shared_ptr<HttpClient>(new HttpClient(std::move(shared)));
}

// libcurl and its TLS library are set up by the first request, not while the launcher
// starts: until then they cost neither time nor memory.
Status HttpClient::Shared::ready() {
  std::call_once(ready_once, [this] {
    static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (init != CURLE_OK) {
      ready_status =
          transfer_error(init, "curl_global_init", "не удалось подготовить библиотеку HTTP");
      return;
    }
    share = curl_share_init();
    if (share == nullptr) {
      ready_status = Error("не удалось создать общий кэш соединений HTTP");
      return;
    }
    curl_share_setopt(
        share, CURLSHOPT_LOCKFUNC, +[](CURL*, curl_lock_data data, curl_lock_access, void* user) {
          static_cast<Shared*>(user)->locks[data].lock();
        });
    curl_share_setopt(
        share, CURLSHOPT_UNLOCKFUNC, +[](CURL*, curl_lock_data data, void* user) {
          static_cast<Shared*>(user)->locks[data].unlock();
        });
    curl_share_setopt(share, CURLSHOPT_USERDATA, this);
    for (curl_lock_data data :
         {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION})
      curl_share_setopt(share, CURLSHOPT_SHARE, data);
  });
  return ready_status;
}

const char* redirect_protocols(std::string_view url) {
  return starts_with_ci_ascii(url, "https:") ? "https" : kProtocols;
}

const std::string& HttpClient::user_agent() const {
  return shared_->options.user_agent;
}

Result<HttpResponse> HttpClient::send(const HttpRequest& request) const {
  return stream(request, nullptr, nullptr);
}

Result<HttpResponse> HttpClient::get(std::string url, HttpHeaders headers,
                                     std::chrono::milliseconds timeout) const {
  HttpRequest request;
  request.url = std::move(url);
  request.headers = std::move(headers);
  request.timeout = timeout;
  return send(request);
}

Result<HttpResponse> HttpClient::post_json(std::string url, std::string json, HttpHeaders headers,
                                           std::chrono::milliseconds timeout) const {
  HttpRequest request;
  request.method = "POST";
  request.url = std::move(url);
  request.headers = std::move(headers);
  request.headers.emplace_back("Content-Type", "application/json");
  request.body = std::move(json);
  request.timeout = timeout;
  return send(request);
}

Result<HttpResponse> HttpClient::stream(const HttpRequest& request, const HeadCallback& on_head,
                                        const ChunkCallback& on_chunk) const {
  UrlHandle url;
  LAUNCHER_TRY(parse_url(request.url, url));

  LAUNCHER_TRY(shared_->ready());
  CURL* easy = shared_->take_handle();
  if (easy == nullptr) return Error("не удалось начать передачу HTTP");
  struct Cleanup {
    Shared& shared;
    CURL* easy;
    curl_slist* headers = nullptr;
    ~Cleanup() {
      curl_slist_free_all(headers);
      shared.give_back(easy);
    }
  } cleanup{*shared_, easy};

  Transfer transfer;
  transfer.easy = easy;
  transfer.on_head = on_head ? &on_head : nullptr;
  transfer.on_chunk = on_chunk ? &on_chunk : nullptr;
  transfer.max_body =
      request.max_body_bytes > 0 ? request.max_body_bytes : shared_->options.max_body_bytes;
  char detail[CURL_ERROR_SIZE] = {0};

  curl_easy_setopt(easy, CURLOPT_CURLU, url.h);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, kProtocols);
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, redirect_protocols(request.url));
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, shared_->options.max_redirects);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(easy, CURLOPT_SHARE, shared_->share);
  curl_easy_setopt(easy, CURLOPT_MAXCONNECTS, kConnectionCacheSize);
  // The store is given to each connection whole; libcurl reads no bundle of its own.
  curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &use_shared_trust_store);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, detail);
  if (!shared_->options.user_agent.empty())
    curl_easy_setopt(easy, CURLOPT_USERAGENT, shared_->options.user_agent.c_str());

  if (request.method == "GET") {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (request.method == "POST") {
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
  } else {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  if (request.body) {
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body->size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body->data());
  } else if (request.method == "POST") {
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, 0L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
  }
  for (const auto& [name, value] : request.headers) {
    // "Name;" sends a header with an empty value; "Name:" would remove it.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    curl_slist* grown = curl_slist_append(cleanup.headers, line.c_str());
    if (grown == nullptr) return Error("не удалось собрать заголовки запроса");
    cleanup.headers = grown;
  }
  if (cleanup.headers) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, cleanup.headers);

  const HttpLimits& defaults = shared_->options.default_limits;
  auto pick = [](std::chrono::milliseconds own, std::chrono::milliseconds fallback) {
    return own.count() > 0 ? own : fallback;
  };
  const auto overall = pick(request.timeout, defaults.overall);
  const auto connect = pick(request.connect_timeout, defaults.connect);
  if (overall.count() > 0)
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(overall.count()));
  if (connect.count() > 0)
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect.count()));
  transfer.stall_timeout = pick(request.stall_timeout, defaults.stall);
  if (request.cancelled) transfer.cancelled = &request.cancelled;
  if (transfer.stall_timeout.count() > 0 || transfer.cancelled != nullptr) {
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::on_progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  }

  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);

  const auto started = std::chrono::steady_clock::now();
  CURLcode code = curl_easy_perform(easy);
  if (transfer.out_of_memory || transfer.thrown) {
    transfer.response.body = std::string();
    if (transfer.out_of_memory) return Error("не хватило памяти для ответа сервера");
    try {
      std::rethrow_exception(transfer.thrown);
    } catch (const std::exception& e) {
      return Error(std::string("ошибка при приёме ответа: ") + e.what());
    } catch (...) {
      return Error("ошибка при приёме ответа");
    }
  }
  if (transfer.chunk_error) return std::move(*transfer.chunk_error);
  if (transfer.too_large) {
    transfer.response.body = std::string();
    return Error("ответ сервера длиннее " + std::to_string(transfer.max_body / 1024) +
                 " КиБ; он не принят");
  }
  if (transfer.stalled)
    return transfer_error(CURLE_OPERATION_TIMEDOUT, "no data received",
                          "сервер не присылал данных " + seconds_text(transfer.stall_timeout));
  if (transfer.aborted)
    return Error("передача отменена", std::error_code(CURLE_ABORTED_BY_CALLBACK, http_category()));
  if (transfer.declined && code == CURLE_WRITE_ERROR) return std::move(transfer.response);
  if (code == CURLE_OPERATION_TIMEDOUT) {
    // Which limit ended it: the whole request's once its time is up, else the connection's.
    const auto elapsed = std::chrono::steady_clock::now() - started;
    const bool whole = overall.count() > 0 && elapsed + std::chrono::milliseconds(50) >= overall;
    const bool connecting = !whole && connect.count() > 0;
    if (connecting || whole)
      return transfer_error(code, detail,
                            connecting ? "соединение не установлено за " + seconds_text(connect)
                                       : "ответ не получен за " + seconds_text(overall));
  }
  if (code != CURLE_OK) {
    long os_errno = 0;
    curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &os_errno);
    return transfer_error(code, detail, {}, os_errno);
  }
  transfer.finish_head();  // a response without a body
  return std::move(transfer.response);
}

}  // namespace launcher::platform
