// The service JSON GET, news and server list with status probes, through the real command
// handler against a stand-in service on 127.0.0.1.
#include "account/content.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>

#include "account/service_json.h"
#include "commands/accounts/stand_in_service.h"
#include "commands/launcher_fixture.h"
#include "platform/env_guard.h"
#include "support/address_space.h"

namespace launcher::commands {
namespace {

// The texts and requests of the account client these commands answer with.
using namespace launcher::account;

using desktop::Answer;
using nlohmann::json;
using testing::HeadlessLauncher;
using testing::StandInService;

TEST(News, EveryKindOfAnswer) {
  struct Case {
    std::string path;
    int status;
    std::string body;
    // ok: the answer's JSON; else the error text, built from the URL and the body.
    bool ok;
    std::string want;
  };
  const std::string item = R"([{"id":1,"title":"Привет"}])";
  const std::string item_answer = R"([{"id":1,"title":"Привет","summary":null,"content":null,)"
                                  R"("images":null,"createdAt":null}])";
  const std::vector<Case> cases = {
      {"/news/listing", 200, item, true, item_answer},
      {"/news/newlines", 200, "[]\n\n\r\n", true, "[]"},
      {"/news/empty", 204, "", true, "[]"},
      {"/news/blank", 200, " \n\t\r\n", true, "[]"},
      {"/news/failed-empty", 500, "", true, "[]"},
      {"/other/empty", 200, "", false, "parse"},
      {"/news/not-found", 404, "<html>not found</html>", false, "parse"},
      {"/news/trailing", 200, "[] []", false, "parse"},
      {"/news/bom", 200, "\xEF\xBB\xBF[]", false, "parse"},
      {"/news/server-error", 500, R"({"error":"broken"})", false, "status"},
      {"/news/object", 200, R"({"items":[]})", false, std::string(kNewsListMessage)},
      {"/news/bad-item", 200, R"([{"title":"no id"}])", false, std::string(kNewsListMessage)},
      {"/news/bad-utf8", 200, "[{\"id\":2,\"title\":\"a\xFF\"}]", true,
       R"([{"id":2,"title":"a�","summary":null,"content":null,"images":null,"createdAt":null}])"},
  };
  StandInService service;
  for (const Case& c : cases) service.route("GET", c.path);
  service.start();
  for (const Case& c : cases) service.answer(c.path, c.status, c.body);

  HeadlessLauncher launcher;
  for (const Case& c : cases) {
    const std::string url = service.url(c.path);
    launcher.state()->endpoints.news_url = url;
    Answer want = Answer::value(c.want);
    if (!c.ok && c.want == "parse")
      want = Answer::error(error_context_message(ErrorContext::JsonParse, url, c.body));
    else if (!c.ok && c.want == "status")
      want = Answer::error(service_status_message(url, c.status));
    else if (!c.ok)
      want = Answer::error(c.want);
    EXPECT_EQ(launcher.call("fetch_news"), want) << c.path;
    ASSERT_EQ(service.received(c.path).size(), 1u) << c.path;
    EXPECT_EQ(service.received(c.path)[0].header("Accept"), "application/json");
  }
  // Addresses that do not parse fail as requests, naming the address.
  for (std::string url : {"", "no-scheme.example/news", "ftp://127.0.0.1/news"}) {
    launcher.state()->endpoints.news_url = url;
    // ... and say why.
    Answer answer = launcher.call("fetch_news");
    EXPECT_FALSE(answer.ok);
    EXPECT_TRUE(answer.text.starts_with(error_context_message(ErrorContext::Request, url) +
                                        ": неверный адрес"))
        << url;
  }
}

// A server-list service with a status service beside it that answers per host.
class ServerList : public ::testing::Test {
 protected:
  void SetUp() override {
    service.route("GET", "/servers");
    service.route("GET", "/status", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      auto found = replies.find(req.get_param_value("host"));
      if (found == replies.end()) {
        res.status = 404;
        return;
      }
      res.status = found->second.first;
      res.set_content(found->second.second, "application/json");
    });
    service.start();
    env.set(std::string(kStatusServiceUrlVariable), service.url("/status"));
    launcher.state()->endpoints.servers_url = service.url("/servers");
  }

  void reply(const std::string& host, int status, std::string body) {
    std::lock_guard lock(mutex);
    replies[host] = {status, std::move(body)};
  }
  json fetch() {
    Answer answer = launcher.call("fetch_servers");
    EXPECT_TRUE(answer.ok) << answer.text;
    return answer.ok ? json::parse(answer.text) : json();
  }
  // (host, port) of each probe since the last call.
  std::multiset<std::pair<std::string, std::string>> probes() {
    std::multiset<std::pair<std::string, std::string>> out;
    for (const auto& r : service.received("/status")) {
      EXPECT_EQ(r.params.size(), 2u);
      out.emplace(r.params.find("host")->second, r.params.find("port")->second);
    }
    service.forget();
    return out;
  }
  void age_statuses(std::chrono::seconds by) {
    for (auto& [key, status] : *launcher.state()->server_registry->lock()) status.stored_at -= by;
  }

  std::mutex mutex;
  std::map<std::string, std::pair<int, std::string>> replies;
  launcher::testing::EnvGuard env;
  StandInService service;
  HeadlessLauncher launcher;
};

// A probe that fails in any way, even by running out of memory on a status reply too large
// to hold, leaves its server offline; it never ends the launcher.
TEST_F(ServerList, AProbeThatFailsInAnyWayLeavesItsServerOffline) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        service.answer("/servers", 200,
                       R"([{"name":"A","onlineHost":"alpha"},{"name":"B","onlineHost":"beta"}])");
        // Announced and sent without the server copying anything: only the launcher's side
        // runs out of room.
        service.set("/status", [](const httplib::Request&, httplib::Response& res) {
          res.set_content_provider(std::size_t{4} << 30, "application/json",
                                   [](size_t, size_t, httplib::DataSink& sink) {
                                     static const std::string block(1 << 20, ' ');
                                     return sink.write(block.data(), block.size());
                                   });
        });
        const rlim_t room = launcher::testing::leave_room(std::size_t{256} << 20);
        Answer answer = launcher.call("fetch_servers");
        launcher::testing::restore_address_space(room);
        const json servers = answer.ok ? json::parse(answer.text) : json::array();
        const bool offline =
            servers.size() == 2 && servers[0]["online"] == false && servers[1]["online"] == false;
        std::_Exit(offline ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(ServerList, TheListIsFoundInEachShape) {
  const json servers = json::array({{{"name", "A"}, {"loader", "forge"}}, {{"name", "B"}}});
  const json want = json::parse(write_server_list(*read_server_list(servers)));
  for (const json& document : {servers, json{{"items", servers}}, json{{"data", servers}},
                               json{{"items", 5}, {"data", servers}}}) {
    service.answer("/servers", 200, document.dump());
    EXPECT_EQ(fetch(), want) << document;
  }
  for (const json& document : {json::object(), json{{"items", 5}, {"data", {{"x", 1}}}}}) {
    service.answer("/servers", 200, document.dump());
    EXPECT_EQ(fetch(), json::array()) << document;
  }
  service.answer("/servers", 200, R"([{"name":"A"},{"title":"no name"}])");
  EXPECT_EQ(launcher.call("fetch_servers"), Answer::error(std::string(kServerListMessage)));
  EXPECT_TRUE(probes().empty());
}

TEST_F(ServerList, AddressesAreNormalisedProbedOncePerAddressAndCached) {
  service.answer("/servers", 200, R"([
    {"name":"A","onlineHost":"alpha.example:25570"},
    {"name":"A2","onlineHost":" alpha.example ","onlinePort":"25570"},
    {"name":"B","onlineHost":"beta","onlinePort":" 25565 "},
    {"name":"C","onlineHost":"gamma"},
    {"name":"D","onlineHost":"   ","online":true,"playersOnline":3}
  ])");
  reply("alpha.example", 200, R"({"online":true,"players":{"online":5,"max":20}})");
  reply("beta", 200, R"({"online":false})");

  json servers = fetch();
  ASSERT_EQ(servers.size(), 5u);
  struct Want {
    json host, port, online, count, max;
  };
  const Want want[] = {
      {"alpha.example", "25570", true, 5, 20},      {" alpha.example ", "25570", true, 5, 20},
      {"beta", " 25565 ", false, nullptr, nullptr}, {"gamma", "25565", false, nullptr, nullptr},
      {"   ", nullptr, nullptr, nullptr, nullptr},
  };
  for (std::size_t i = 0; i < 5; ++i) {
    const json& s = servers[i];
    EXPECT_EQ(s["onlineHost"], want[i].host) << s;
    EXPECT_EQ(s["onlinePort"], want[i].port) << s;
    EXPECT_EQ(s["online"], want[i].online) << s;
    EXPECT_EQ(s["playersOnline"], want[i].count) << s;
    EXPECT_EQ(s["playersMax"], want[i].max) << s;
  }
  using P = std::pair<std::string, std::string>;
  const std::multiset<P> all = {P{"alpha.example", "25570"}, P{"beta", "25565"},
                                P{"gamma", "25565"}};
  EXPECT_EQ(probes(), all);

  // Fresh for 2030 whole seconds, then probed again; the cache also keeps an offline status.
  reply("gamma", 200, R"({"online":true})");
  EXPECT_EQ(fetch(), servers);
  age_statuses(std::chrono::seconds(2030));
  EXPECT_EQ(fetch(), servers);
  EXPECT_TRUE(probes().empty());
  age_statuses(std::chrono::seconds(1));
  EXPECT_EQ(fetch()[3]["online"], true);
  EXPECT_EQ(probes(), all);
}

TEST_F(ServerList, StatusRepliesOfEveryShape) {
  struct Case {
    std::string host;
    int status;
    std::string body;
    json online, count, max;
  };
  const Case cases[] = {
      {"h1", 200, R"({"online":true,"players":{"online":5,"max":20}})", true, 5, 20},
      {"h2", 200, R"({"online":"true","playersOnline":" 7 ","players_max":"+9"})", false, 7, 9},
      {"h3", 200, R"({"online":true,"players":{"max":50},"players_online":3})", true, 3, 50},
      {"h4", 200, R"({"online":true,"playersOnline":-1,"playersMax":1.5})", true, nullptr, nullptr},
      {"h5", 200, R"({"online":true,"playersOnline":4294967296,"players_online":3})", true, nullptr,
       nullptr},
      {"h6", 200, R"({"online":true,"players":"x","playersOnline":"12"})", true, 12, nullptr},
      {"h7", 500, R"({"online":true})", false, nullptr, nullptr},
      {"h8", 200, "not json", false, nullptr, nullptr},
      {"h9", 200, R"([true])", false, nullptr, nullptr},
  };
  json list = json::array();
  for (const Case& c : cases) {
    reply(c.host, c.status, c.body);
    list.push_back({{"name", c.host}, {"onlineHost", c.host}});
  }
  service.answer("/servers", 200, list.dump());
  json servers = fetch();
  ASSERT_EQ(servers.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(servers[i]["online"], cases[i].online) << cases[i].body;
    EXPECT_EQ(servers[i]["playersOnline"], cases[i].count) << cases[i].body;
    EXPECT_EQ(servers[i]["playersMax"], cases[i].max) << cases[i].body;
  }
}

TEST_F(ServerList, AnUnreachableStatusServiceReportsOfflineAndIsCached) {
  env.set(std::string(kStatusServiceUrlVariable), HeadlessLauncher::closed_endpoints().news_url);
  service.answer("/servers", 200,
                 R"([{"name":"A","onlineHost":"alpha"},{"name":"B","onlineHost":"beta"}])");
  reply("alpha", 200, R"({"online":true})");
  for (const json& s : fetch()) {
    EXPECT_EQ(s["online"], false);
    EXPECT_TRUE(s["playersOnline"].is_null());
  }
  // Within the freshness period the offline status stands, without a new probe.
  env.set(std::string(kStatusServiceUrlVariable), service.url("/status"));
  EXPECT_EQ(fetch()[0]["online"], false);
  EXPECT_TRUE(probes().empty());
}

TEST_F(ServerList, ProbesRunAFewAtATimeAndASilentOneIsOffline) {
  // Shared with the handler, which may still run on the server's thread after this body ends.
  struct Probes {
    std::atomic<int> in_flight{0}, most{0};
    std::mutex hang_mutex;
    std::condition_variable hang_released;
    bool released = false;
  };
  auto p = std::make_shared<Probes>();
  service.set("/status", [p](const httplib::Request& req, httplib::Response& res) {
    int now = ++p->in_flight;
    for (int seen = p->most; now > seen && !p->most.compare_exchange_weak(seen, now);) {
    }
    if (req.get_param_value("host") == "silent") {
      std::unique_lock lock(p->hang_mutex);
      p->hang_released.wait_for(lock, std::chrono::seconds(30), [&] { return p->released; });
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    --p->in_flight;
    res.set_content(R"({"online":true})", "application/json");
  });
  json list = json::array({{{"name", "silent"}, {"onlineHost", "silent"}}});
  for (int i = 0; i < 8; ++i)
    list.push_back({{"name", "s" + std::to_string(i)}, {"onlineHost", "s" + std::to_string(i)}});
  service.answer("/servers", 200, list.dump());

  StatusProbeOptions options{service.url("/status"), 3, std::chrono::milliseconds(600)};
  auto servers = fetch_servers(*launcher.state(), options, desktop::shared_runtime());
  {
    std::lock_guard lock(p->hang_mutex);
    p->released = true;
  }
  p->hang_released.notify_all();
  ASSERT_TRUE(servers.ok()) << servers.error().full_text();
  EXPECT_EQ((*servers)[0].online, false);
  for (std::size_t i = 1; i < servers->size(); ++i) EXPECT_EQ((*servers)[i].online, true) << i;
  EXPECT_LE(p->most.load(), 3);
  EXPECT_GE(p->most.load(), 2);
  EXPECT_EQ(default_status_probe_options().parallelism, 4u);
}

}  // namespace
}  // namespace launcher::commands
