// The install's document fetch: which answers end it, which are retried, and how long an
// attempt may take.
#include "flows/json_fetch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

#include "support/local_http_server.h"

namespace launcher::flows {
namespace {

using namespace std::chrono_literals;

// Answers /doc with the scripted statuses in turn (then 200 with a document).
class ScriptedServer {
 public:
  explicit ScriptedServer(std::deque<int> statuses, std::string body = R"({"ok":true})",
                          std::chrono::milliseconds delay = 0ms)
      : statuses_(std::move(statuses)), body_(std::move(body)), delay_(delay) {
    http_.server().Get("/doc", [this](const httplib::Request&, httplib::Response& res) {
      ++requests;
      std::this_thread::sleep_for(delay_);
      int status = 200;
      {
        std::lock_guard lock(mutex_);
        if (!statuses_.empty()) {
          status = statuses_.front();
          statuses_.pop_front();
        }
      }
      res.status = status;
      res.set_content(status == 200 ? body_ : "{}", "application/json");
    });
    http_.server().set_keep_alive_timeout(1);
    http_.start();
  }
  std::string url() const { return http_.url("/doc"); }
  std::atomic<int> requests{0};

 private:
  launcher::testing::LocalHttpServer http_;
  std::mutex mutex_;
  std::deque<int> statuses_;
  std::string body_;
  std::chrono::milliseconds delay_;
};

RetryLimits quick() {
  RetryLimits limits;
  limits.first_pause = 20ms;
  return limits;
}

std::shared_ptr<platform::HttpClient> client() {
  return *platform::HttpClient::create({"TestAgent/1.0"});
}

TEST(RetryRequest, AnswersEndItFailuresAreRetriedUpToThreeTimes) {
  struct Case {
    const char* name;
    std::deque<int> statuses;
    bool allow_not_found;
    int requests;
    enum { Document, NotFound, Failure } answer;
  };
  const Case cases[] = {
      {"503 twice, then 200", {503, 503}, false, 3, Case::Document},
      {"404 allowed", {404}, true, 1, Case::NotFound},
      {"404 not allowed is retried", {404, 404, 404}, false, 3, Case::Failure},
      {"three server errors", {500, 502, 400}, true, 3, Case::Failure},
  };
  auto http = client();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server(c.statuses);
    auto answer = retry_request(*http, server.url(), c.allow_not_found, quick());
    EXPECT_EQ(server.requests, c.requests);
    switch (c.answer) {
      case Case::Document:
        ASSERT_TRUE(answer.ok()) << answer.error().full_text();
        ASSERT_TRUE(answer->has_value());
        EXPECT_EQ(**answer, nlohmann::json({{"ok", true}}));
        break;
      case Case::NotFound:
        ASSERT_TRUE(answer.ok()) << answer.error().full_text();
        EXPECT_FALSE(answer->has_value());
        break;
      case Case::Failure:
        ASSERT_FALSE(answer.ok());
        // The last attempt's error, naming its status and the URL.
        EXPECT_NE(answer.error().short_text().find(std::to_string(c.statuses.back())),
                  std::string::npos)
            << answer.error().short_text();
        EXPECT_NE(answer.error().short_text().find(server.url()), std::string::npos);
        break;
    }
  }
}

TEST(RetryRequest, ABodyThatIsNotJsonIsRetriedAndItsParseErrorAnswered) {
  ScriptedServer server({}, "not json");
  auto answer = fetch_json_with_retry(*client(), server.url(), quick());
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(server.requests, 3);
  // The reader's own complaint, with where it found the fault.
  EXPECT_NE(answer.error().full_text().find("expected a value at line 1 column"), std::string::npos)
      << answer.error().full_text();
}

TEST(RetryRequest, AnAttemptThatRunsOutOfTimeFailsNamingTheLimitAndTheUrl) {
  ScriptedServer server({}, R"({"ok":true})", 1500ms);
  RetryLimits limits = quick();
  limits.attempt_deadline = 300ms;
  limits.attempts = 2;
  const auto started = std::chrono::steady_clock::now();
  auto answer = retry_request(*client(), server.url(), false, limits);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().player_text(),
            "Сервер не ответил: " + server.url() + ": ответ не получен за 0.3 с");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms);
}

}  // namespace
}  // namespace launcher::flows
