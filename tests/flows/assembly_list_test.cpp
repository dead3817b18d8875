// The assembly-list request: its address, and which answers read as a list.
#include "app/assembly_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "support/local_http_server.h"

namespace launcher::app {
namespace {

using nlohmann::json;

ServerProfile profile(std::optional<std::string> server_name) {
  ServerProfile p;
  p.name = "Мой сервер & co";
  p.server_name = std::move(server_name);
  return p;
}

TEST(AssemblyList, TheAddressCarriesTheNameAndANonBlankServerName) {
  EXPECT_EQ(
      assembly_list_request_url("https://x/list", profile(std::nullopt)),
      "https://x/list?profile=%D0%9C%D0%BE%D0%B9+%D1%81%D0%B5%D1%80%D0%B2%D0%B5%D1%80+%26+co");
  EXPECT_EQ(
      assembly_list_request_url("https://x/list?k=v", profile(" ")),
      "https://x/list?k=v&profile=%D0%9C%D0%BE%D0%B9+%D1%81%D0%B5%D1%80%D0%B2%D0%B5%D1%80+%26+co");
  ServerProfile plain;
  plain.name = "a";
  plain.server_name = " s1 ";
  EXPECT_EQ(assembly_list_request_url("https://x/list", plain),
            "https://x/list?profile=a&server=+s1+");
}

TEST(AssemblyList, AnArrayOrAnObjectHoldingOneReadsOtherShapesFail) {
  launcher::testing::LocalHttpServer http;
  std::mutex mutex;
  std::string body;
  int status = 200;
  std::atomic<int> requests{0};
  http.server().Get("/list", [&](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(mutex);
    ++requests;
    res.status = status;
    res.set_content(body, "application/json");
  });
  http.start();
  auto client = *platform::HttpClient::create({"TestAgent/1.0"});
  ServiceEndpoints endpoints;
  endpoints.assemblies_url = http.url("/list");

  const json entry = {{"id", "alpha"}, {"title", "Alpha"}, {"files", json::array()}};
  struct Case {
    const char* name;
    int status;
    std::string body;
    bool ok;
  };
  const Case cases[] = {
      {"bare array", 200, json::array({entry}).dump(), true},
      {"object with the list", 200, json{{kAssemblyListKey, json::array({entry})}}.dump(), true},
      {"object without the list", 200, json{{"other", json::array({entry})}}.dump(), false},
      {"list that is no array", 200, json{{kAssemblyListKey, 1}}.dump(), false},
      {"element that does not read", 200, json::array({1}).dump(), false},
      {"not JSON", 200, "<html>", false},
      {"404 with a JSON body", 404, json::array({entry}).dump(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard lock(mutex);
      status = c.status;
      body = c.body;
    }
    auto list = fetch_assembly_list(*client, endpoints, profile("s"));
    ASSERT_EQ(list.ok(), c.ok) << (list.ok() ? "" : list.error().full_text());
    if (c.ok) {
      ASSERT_EQ(list->size(), 1u);
      EXPECT_EQ((*list)[0].id, "alpha");
    }
  }

  const int sent = requests.load();
  endpoints.assemblies_url = "  ";
  auto none = fetch_assembly_list(*client, endpoints, profile("s"));
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
  EXPECT_EQ(requests, sent);
}

}  // namespace
}  // namespace launcher::app
