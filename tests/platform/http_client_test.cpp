#include "platform/http_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/local_http_server.h"
#include "support/silent_server.h"

namespace launcher::platform {
namespace {

using namespace std::chrono_literals;
using launcher::testing::LocalHttpServer;

std::shared_ptr<HttpClient> make_client() {
  auto client = HttpClient::create({"TestAgent/1.0"});
  EXPECT_TRUE(client.ok());
  return *client;
}

TEST(HttpClient, GetAndPostCarryTheUserAgentAndHeaders) {
  LocalHttpServer http;
  http.server().Get("/doc", [](const httplib::Request& req, httplib::Response& res) {
    res.set_header("X-Seen-Agent", req.get_header_value("User-Agent"));
    res.set_header("X-Seen-Custom", req.get_header_value("X-Custom"));
    res.set_content(R"({"a":1})", "application/json");
  });
  http.server().Post("/post", [](const httplib::Request& req, httplib::Response& res) {
    res.status = 201;
    res.set_content(req.get_header_value("Content-Type") + "|" + req.body, "text/plain");
  });
  http.start();
  auto client = make_client();

  auto got = client->get(http.url("/doc"), {{"X-Custom", "yes"}});
  ASSERT_TRUE(got.ok()) << got.error().full_text();
  EXPECT_EQ(got->status, 200);
  EXPECT_EQ(got->body, R"({"a":1})");
  EXPECT_EQ(got->header("x-seen-agent"), "TestAgent/1.0");
  EXPECT_EQ(got->header("X-Seen-Custom"), "yes");
  EXPECT_EQ(got->header("content-type"), "application/json");

  auto posted = client->post_json(http.url("/post"), R"({"b":2})");
  ASSERT_TRUE(posted.ok());
  EXPECT_EQ(posted->status, 201);
  EXPECT_EQ(posted->body, R"(application/json|{"b":2})");
}

TEST(HttpClient, OnlyHttpAndHttpsAddressesAreUsed) {
  LocalHttpServer http;
  std::atomic<int> hits{0};
  http.server().Get("/to-file", [&](const httplib::Request&, httplib::Response& res) {
    ++hits;
    res.set_redirect("file:///etc/passwd");
  });
  http.server().Get("/to-ftp", [&](const httplib::Request&, httplib::Response& res) {
    ++hits;
    res.set_redirect("ftp://127.0.0.1/x");
  });
  http.server().Get(
      "/hop", [&](const httplib::Request&, httplib::Response& res) { res.set_redirect("/final"); });
  http.server().Get("/final", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content("here", "text/plain");
  });
  http.start();
  auto client = make_client();

  for (std::string url : {"file:///etc/passwd", "ftp://127.0.0.1/", "gopher://127.0.0.1/",
                          "127.0.0.1/doc", "http://", "not a url", ""}) {
    auto refused = client->get(url);
    ASSERT_FALSE(refused.ok()) << url;
    EXPECT_NE(refused.error().full_text().find("неверный адрес"), std::string::npos) << url;
  }
  for (std::string path : {"/to-file", "/to-ftp"}) {
    auto refused = client->get(http.url(path));
    EXPECT_FALSE(refused.ok()) << path;
  }
  EXPECT_EQ(hits.load(), 2);

  auto followed = client->get(http.url("/hop"));
  ASSERT_TRUE(followed.ok());
  EXPECT_EQ(followed->body, "here");
  EXPECT_EQ(followed->final_url, http.url("/final"));
}

// A TLS server on 127.0.0.1 with a fresh self-signed certificate: a client that verifies
// certificates must refuse it.
class SelfSignedTlsServer {
 public:
  SelfSignedTlsServer() {
    key_ = EVP_EC_gen("P-256");
    cert_ = X509_new();
    X509_set_version(cert_, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert_), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert_), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert_), 3600);
    X509_set_pubkey(cert_, key_);
    X509_NAME* name = X509_get_subject_name(cert_);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert_, name);
    X509_sign(cert_, key_, EVP_sha256());
    ctx_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(ctx_, cert_);
    SSL_CTX_use_PrivateKey(ctx_, key_);

    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    ::listen(fd_, 4);
    thread_ = std::thread([this] {
      int conn = ::accept(fd_, nullptr, nullptr);
      if (conn < 0) return;
      SSL* ssl = SSL_new(ctx_);
      SSL_set_fd(ssl, conn);
      if (SSL_accept(ssl) == 1) {
        accepted_ = true;
        const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
        SSL_write(ssl, reply, sizeof reply - 1);
      }
      SSL_free(ssl);
      ::close(conn);
    });
  }
  ~SelfSignedTlsServer() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
    SSL_CTX_free(ctx_);
    X509_free(cert_);
    EVP_PKEY_free(key_);
  }
  int port() const { return port_; }
  bool accepted() const { return accepted_; }

 private:
  EVP_PKEY* key_ = nullptr;
  X509* cert_ = nullptr;
  SSL_CTX* ctx_ = nullptr;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> accepted_{false};
};

TEST(HttpClient, HttpsNeverRedirectsDownToHttp) {
  EXPECT_STREQ(redirect_protocols("https://api.example/login"), "https");
  EXPECT_STREQ(redirect_protocols("HTTPS://api.example/login"), "https");
  EXPECT_STREQ(redirect_protocols("http://127.0.0.1/x"), "http,https");
}

TEST(HttpClient, AnUntrustedCertificateIsRefused) {
  SelfSignedTlsServer tls;
  auto client = make_client();
  auto got = client->get("https://127.0.0.1:" + std::to_string(tls.port()) + "/", {}, 10s);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().code(),
            std::error_code(60 /* CURLE_PEER_FAILED_VERIFICATION */, http_category()))
      << got.error().full_text();
  EXPECT_FALSE(tls.accepted());
}

TEST(HttpClient, StreamsTheBodyAndMayDeclineIt) {
  LocalHttpServer http;
  std::string big(300000, 'x');
  http.server().Get("/big", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(big, "application/octet-stream");
  });
  http.server().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("nope", "text/plain");
  });
  http.start();
  auto client = make_client();

  HttpRequest request;
  request.url = http.url("/big");
  std::string received;
  int chunks = 0;
  long head_status = 0;
  auto streamed = client->stream(
      request,
      [&](const HttpResponse& head) {
        head_status = head.status;
        return true;
      },
      [&](std::string_view chunk) {
        ++chunks;
        received.append(chunk);
        return Status();
      });
  ASSERT_TRUE(streamed.ok()) << streamed.error().full_text();
  EXPECT_EQ(head_status, 200);
  EXPECT_EQ(received, big);
  EXPECT_GT(chunks, 1);
  EXPECT_TRUE(streamed->body.empty());

  request.url = http.url("/missing");
  bool body_seen = false;
  auto declined = client->stream(
      request, [](const HttpResponse& head) { return head.status == 200; },
      [&](std::string_view) {
        body_seen = true;
        return Status();
      });
  ASSERT_TRUE(declined.ok());
  EXPECT_EQ(declined->status, 404);
  EXPECT_FALSE(body_seen);

  request.url = http.url("/big");
  auto stopped =
      client->stream(request, nullptr, [](std::string_view) { return Status(Error("disk full")); });
  ASSERT_FALSE(stopped.ok());
  EXPECT_EQ(stopped.error().full_text(), "disk full");
}

// An answer kept in memory has a budget: a peer that sends without end fails as the bytes
// pass the budget, not when memory runs out. Streamed bodies are the caller's to bound.
TEST(HttpClient, AnAnswerKeptInMemoryStopsAtItsBudget) {
  // Declared before the server, which may still be sending it as the test ends.
  const std::string block(64 * 1024, 'x');
  LocalHttpServer http;
  http.server().Get("/endless", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/json", [&](size_t, httplib::DataSink& sink) {
      return sink.write(block.data(), block.size());
    });
  });
  http.server().Get("/small", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"ok":true})", "application/json");
  });
  http.start();
  HttpClientOptions options{"TestAgent/1.0"};
  options.max_body_bytes = 1 << 20;
  auto client = *HttpClient::create(options);

  auto endless = client->get(http.url("/endless"));
  ASSERT_FALSE(endless.ok());
  EXPECT_EQ(endless.error().short_text(), "ответ сервера длиннее 1024 КиБ; он не принят");
  EXPECT_EQ(client->get(http.url("/small"))->body, R"({"ok":true})");

  HttpRequest own;
  own.url = http.url("/endless");
  own.max_body_bytes = 128 * 1024;
  auto smaller = client->send(own);
  ASSERT_FALSE(smaller.ok());
  EXPECT_EQ(smaller.error().short_text(), "ответ сервера длиннее 128 КиБ; он не принят");

  std::size_t streamed = 0;
  auto stream = client->stream(own, nullptr, [&](std::string_view chunk) {
    streamed += chunk.size();
    return streamed > (4u << 20) ? Status(Error("enough")) : Status();
  });
  ASSERT_FALSE(stream.ok());
  EXPECT_EQ(stream.error().short_text(), "enough");
  EXPECT_GT(streamed, 4u << 20);
}

TEST(HttpClient, RequestTimeLimitsAreTimeouts) {
  LocalHttpServer http;
  http.server().Get("/slow", [](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(1500ms);
    res.set_content("late", "text/plain");
  });
  http.start();
  auto client = make_client();
  auto start = std::chrono::steady_clock::now();
  auto got = client->get(http.url("/slow"), {}, 200ms);
  ASSERT_FALSE(got.ok());
  EXPECT_TRUE(is_http_timeout(got.error())) << got.error().full_text();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1400ms);
}

// A peer that accepts and never answers ends at the client's own limits: the stall limit
// when it sends nothing, else the limit of the whole request; each says how long it waited.
TEST(HttpClient, DefaultLimitsBoundAPeerThatNeverAnswers) {
  launcher::testing::SilentServer silent;
  LocalHttpServer http;
  http.server().Get("/drip", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
      if (offset > 4000) return false;
      std::this_thread::sleep_for(300ms);
      return sink.write("x", 1);
    });
  });
  http.start();
  struct Case {
    std::string url;
    HttpLimits limits;
    std::string cause;
  } cases[] = {
      {silent.url("/login"), {0ms, 1000ms, 0ms}, "сервер не присылал данных 1 с"},
      {http.url("/drip"), {0ms, 1000ms, 1500ms}, "ответ не получен за 1.5 с"},
  };
  for (const Case& c : cases) {
    auto client = *HttpClient::create({"TestAgent/1.0", 10, c.limits});
    const auto start = std::chrono::steady_clock::now();
    auto got = client->get(c.url);
    ASSERT_FALSE(got.ok()) << c.url;
    EXPECT_TRUE(is_http_timeout(got.error())) << got.error().full_text();
    EXPECT_EQ(got.error().short_text(), c.cause) << got.error().full_text();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4s) << c.url;
  }
}

// A failed connection says its cause in the player's language; libcurl's detail stays below.
TEST(HttpClient, AFailedConnectionSaysItsCause) {
  auto client = make_client();
  struct Case {
    std::string url;
    std::string cause;
  } cases[] = {
      {"http://127.0.0.1:1/", "в соединении отказано"},
      {"http://no-such-host.invalid/", "имя узла не найдено"},
      {"ftp://127.0.0.1/", "неверный адрес: допустимы только адреса http и https"},
  };
  for (const Case& c : cases) {
    auto got = client->get(c.url);
    ASSERT_FALSE(got.ok()) << c.url;
    EXPECT_EQ(got.error().short_text(), c.cause) << got.error().full_text();
    EXPECT_EQ(got.error().reason(), c.cause);
  }
}

TEST(HttpClient, TheProxyVariablesAreHonoured) {
  LocalHttpServer proxy;
  std::string seen_target;
  proxy.server().set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
    seen_target = req.target + " " + req.get_header_value("Host");
    res.set_content("via proxy", "text/plain");
    return httplib::Server::HandlerResponse::Handled;
  });
  proxy.start();
  const char* saved = std::getenv("http_proxy");
  std::string saved_value = saved ? saved : "";
  ::setenv("http_proxy", proxy.url().c_str(), 1);
  auto got = make_client()->get("http://example.invalid/path");
  if (saved) {
    ::setenv("http_proxy", saved_value.c_str(), 1);
  } else {
    ::unsetenv("http_proxy");
  }
  ASSERT_TRUE(got.ok()) << got.error().full_text();
  EXPECT_EQ(got->body, "via proxy");
  EXPECT_EQ(seen_target, "http://example.invalid/path example.invalid");
}

}  // namespace
}  // namespace launcher::platform
