// The stall limit counts time without data, not an average speed; the cancel hook ends a
// transfer that waits for data.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/http_client.h"
#include "support/local_http_server.h"

namespace launcher::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Sends `pieces` bytes, one every `gap`, then waits `stall_after` before the rest.
void serve_trickle(launcher::testing::LocalHttpServer& http, int pieces,
                   std::chrono::milliseconds gap, std::atomic<bool>& stop) {
  http.server().Get("/trickle", [&, pieces, gap](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(static_cast<size_t>(pieces) + 1, "application/octet-stream",
                             [&, pieces, gap](size_t offset, size_t, httplib::DataSink& sink) {
                               if (offset < static_cast<size_t>(pieces)) {
                                 std::this_thread::sleep_for(gap);
                                 return sink.write("x", 1);
                               }
                               while (!stop) std::this_thread::sleep_for(20ms);
                               return false;
                             });
  });
  http.server().set_keep_alive_timeout(1);
  http.start();
}

HttpRequest trickle_request(const launcher::testing::LocalHttpServer& http) {
  HttpRequest request;
  request.url = http.url("/trickle");
  request.stall_timeout = 1500ms;
  return request;
}

TEST(HttpStall, SlowButSteadyPiecesAreNoStallAndASilentServerIs) {
  launcher::testing::LocalHttpServer http;
  std::atomic<bool> stop{false};
  serve_trickle(http, 6, 500ms, stop);
  auto client = *HttpClient::create({"TestAgent/1.0"});
  std::size_t received = 0;
  const auto started = Clock::now();
  auto result = client->stream(trickle_request(http), nullptr, [&](std::string_view chunk) {
    received += chunk.size();
    return Status{};
  });
  stop = true;
  // Six pieces, each within the limit, arrive over three seconds; then the server is silent.
  EXPECT_EQ(received, 6u);
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(is_http_timeout(result.error())) << result.error().full_text();
  const auto elapsed = Clock::now() - started;
  EXPECT_GT(elapsed, 4s);
  EXPECT_LT(elapsed, 7s);
}

TEST(HttpStall, TheCancelHookEndsAWaitingTransfer) {
  launcher::testing::LocalHttpServer http;
  std::atomic<bool> stop{false};
  serve_trickle(http, 0, 0ms, stop);
  auto client = *HttpClient::create({"TestAgent/1.0"});
  std::atomic<bool> cancel{false};
  HttpRequest request = trickle_request(http);
  request.stall_timeout = 0ms;
  request.cancelled = [&] { return cancel.load(); };
  std::thread canceller([&] {
    std::this_thread::sleep_for(300ms);
    cancel = true;
  });
  const auto started = Clock::now();
  auto result = client->stream(request, nullptr, [](std::string_view) { return Status{}; });
  canceller.join();
  stop = true;
  ASSERT_FALSE(result.ok());
  EXPECT_FALSE(is_http_timeout(result.error()));
  EXPECT_LT(Clock::now() - started, 3s);
}

}  // namespace
}  // namespace launcher::platform
