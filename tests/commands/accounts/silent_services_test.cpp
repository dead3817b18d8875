// Services that accept a connection and never answer, through the real command handler:
// every request of the account and content side ends at its limits, and the answer says
// which service did not answer and for how long.
#include <gtest/gtest.h>

#include <chrono>

#include "account/account_client.h"
#include "account/registration.h"
#include "commands/launcher_fixture.h"
#include "shell/state.h"
#include "support/silent_server.h"

namespace launcher::commands {
namespace {

using namespace std::chrono_literals;
using desktop::Answer;
using nlohmann::json;

TEST(SilentServices, EveryAccountAndContentRequestEndsNamingTheServiceAndTheWait) {
  launcher::testing::SilentServer silent;
  testing::HeadlessLauncher launcher;
  auto state = launcher.state();
  // The launcher's own limits, shortened: nothing else of the client changes.
  state->client = *platform::HttpClient::create(
      {std::string(shell::kUserAgent), 10, platform::HttpLimits{1s, 1s, 5s}});
  for (std::string* url :
       {&state->endpoints.login_url, &state->endpoints.register_url, &state->endpoints.news_url,
        &state->endpoints.servers_url, &state->endpoints.assemblies_url})
    *url = silent.url("/api");
  const std::string waited = "сервер не присылал данных 1 с";
  const json request = {{"login", "steve"}, {"password", "pw"}, {"remember", false}};
  const json form = {{"login", "steve"},
                     {"email", "s@example.org"},
                     {"password", "pw"},
                     {"confirmPassword", "pw"}};
  struct Case {
    std::string command;
    json args;
    std::string names;  // the service, as the answer names it
  } cases[] = {
      {"login", {{"request", request}}, std::string(account::kSignInTransportMessage)},
      {"register", {{"request", form}}, std::string(account::kRegisterTransportMessage)},
      {"fetch_news", json::object(),
       error_context_message(ErrorContext::Request, silent.url("/api"))},
      {"fetch_servers", json::object(),
       error_context_message(ErrorContext::Request, silent.url("/api"))},
      {"fetch_assemblies",
       {{"profile", {{"name", "main"}}}},
       error_context_message(ErrorContext::AssemblyRequest, silent.url("/api?profile=main"))},
  };
  for (const Case& c : cases) {
    const auto started = std::chrono::steady_clock::now();
    Answer answer = launcher.call(c.command, c.args);
    EXPECT_EQ(answer, Answer::error(c.names + ": " + waited)) << c.command;
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << c.command;
  }
  EXPECT_GE(silent.accepted(), 5);
}

}  // namespace
}  // namespace launcher::commands
