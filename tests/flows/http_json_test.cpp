#include "flows/http_json.h"

#include <gtest/gtest.h>

#include <mutex>

#include "shell/shell_fixture.h"
#include "support/local_http_server.h"

namespace launcher::flows {
namespace {

using launcher::testing::LocalHttpServer;
using nlohmann::json;
using shell::testing::LogCapture;

class HttpGetJson : public ::testing::Test {
 protected:
  HttpGetJson() {
    auto& s = server_.server();
    auto reply = [&s](const std::string& path, int status, std::string body) {
      s.Get(path, [status, body](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_content(body, "application/json");
      });
    };
    reply("/object", 200, R"({"b":[1,2],"a":"x"})");
    reply("/null", 200, "null");
    reply("/newline", 201, "{\"k\":true}\n");
    reply("/edge", 299, "[1]");
    reply("/two", 200, "{} {}");
    reply("/empty", 204, "");
    reply("/not-json", 200, "<html>oops</html>");
    reply("/bom", 200, "\xEF\xBB\xBF{}");
    reply("/missing", 404, R"({"detail":"not here"})");
    reply("/multiple", 300, "{}");
    reply("/not-modified", 304, "");
    reply("/broken", 500, "{}");
    // Promises 100 bytes, sends 10, then drops the connection.
    s.Get("/cut", [](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(100, "application/json",
                               [](size_t, size_t, httplib::DataSink& sink) {
                                 sink.write("[1,2,3,4,5", 10);
                                 return false;
                               });
    });
    s.Get("/headers", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      headers_ = req.headers;
      res.set_content("{}", "application/json");
    });
    server_.start();
  }

  Result<std::optional<json>> get(const std::string& path, bool allow_not_found = false) {
    return http_get_json(*client_, server_.url(path), allow_not_found);
  }

  LocalHttpServer server_;
  std::shared_ptr<platform::HttpClient> client_ =
      platform::HttpClient::create({std::string(shell::kUserAgent)}).value();
  LogCapture log_;
  std::mutex mutex_;
  httplib::Headers headers_;
};

TEST_F(HttpGetJson, SuccessStatusesGiveTheParsedValue) {
  struct Case {
    const char* path;
    json want;
  };
  const Case cases[] = {
      {"/object", json{{"a", "x"}, {"b", {1, 2}}}},
      {"/null", json(nullptr)},  // a JSON null is a value
      {"/newline", json{{"k", true}}},
      {"/edge", json::array({1})},
  };
  for (const Case& c : cases) {
    auto got = get(c.path);
    ASSERT_TRUE(got.ok()) << c.path << ": " << got.error().full_text();
    ASSERT_TRUE(got->has_value()) << c.path;
    EXPECT_EQ(**got, c.want) << c.path;
  }
  auto lines = log_.lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[0].find("200"), std::string::npos);
  EXPECT_NE(lines[0].find(server_.url("/object")), std::string::npos);
}

TEST_F(HttpGetJson, NotFoundIsNoValueOnlyWhenAllowed) {
  auto allowed = get("/missing", true);
  ASSERT_TRUE(allowed.ok()) << allowed.error().full_text();
  EXPECT_FALSE(allowed->has_value());
  EXPECT_EQ(log_.lines().size(), 2u) << log_.text();

  auto refused = get("/missing", false);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().short_text(), status_error_text(server_.url("/missing"), 404));
  EXPECT_EQ(refused.error().cause(), nullptr);
  EXPECT_EQ(log_.lines().size(), 3u) << log_.text();
}

TEST_F(HttpGetJson, OtherStatusesAreStatusErrors) {
  for (auto [path, status] :
       {std::pair{"/multiple", 300}, {"/not-modified", 304}, {"/broken", 500}}) {
    auto got = get(path, true);
    ASSERT_FALSE(got.ok()) << path;
    EXPECT_EQ(got.error().short_text(), status_error_text(server_.url(path), status));
  }
  EXPECT_EQ(log_.lines().size(), 3u) << log_.text();
}

TEST_F(HttpGetJson, BodiesThatAreNotOneJsonValueAreBodyErrors) {
  for (const char* path : {"/two", "/empty", "/not-json", "/bom", "/cut"}) {
    auto got = get(path);
    ASSERT_FALSE(got.ok()) << path;
    EXPECT_EQ(got.error().short_text(),
              error_context_message(ErrorContext::JsonBody, server_.url(path)))
        << path;
    EXPECT_NE(got.error().cause(), nullptr) << path;
  }
  EXPECT_EQ(log_.lines().size(), 5u) << log_.text();  // the status line of each
}

TEST_F(HttpGetJson, FailedSendsAreRequestFailuresWithoutALogLine) {
  LocalHttpServer closed;
  closed.start();
  const std::string unreachable = closed.url("/x");
  closed.stop();  // nothing listens on that port any more
  for (const std::string& url : {unreachable, std::string("example.com/x"), std::string("http://"),
                                 std::string("file:///etc/hostname")}) {
    auto got = http_get_json(*client_, url, true);
    ASSERT_FALSE(got.ok()) << url;
    EXPECT_EQ(got.error().short_text(), error_context_message(ErrorContext::Request, url)) << url;
    EXPECT_NE(got.error().cause(), nullptr) << url;
  }
  EXPECT_TRUE(log_.lines().empty()) << log_.text();
}

TEST_F(HttpGetJson, SendsTheJsonAndNoCacheHeaders) {
  ASSERT_TRUE(get("/headers").ok());
  std::lock_guard lock(mutex_);
  auto header = [&](const char* name) {
    auto it = headers_.find(name);
    return it == headers_.end() ? std::string("<none>") : it->second;
  };
  EXPECT_EQ(header("Accept"), "application/json");
  EXPECT_EQ(header("Cache-Control"), kCacheControlValue);
  EXPECT_EQ(header("Pragma"), kPragmaValue);
  EXPECT_EQ(header("Expires"), kExpiresValue);
  EXPECT_EQ(header("User-Agent"), shell::kUserAgent);
}

}  // namespace
}  // namespace launcher::flows
