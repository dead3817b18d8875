// Assemblies and their selection, settings saving that fails, and the memory figure, through
// the real command handler.
#include <gtest/gtest.h>

#include "account/assembly_list.h"
#include "commands/accounts/stand_in_service.h"
#include "commands/launcher_fixture.h"
#include "commands/system_memory.h"
#include "records/data_store.h"
#include "records/profile_lists.h"

namespace launcher::commands {
namespace {

// The texts and requests of the account client these commands answer with.
using namespace launcher::account;

using desktop::Answer;
using nlohmann::json;
using testing::HeadlessLauncher;
using testing::StandInService;

const json kEntries = json::parse(R"([
  {"id":"shaders","title":"Шейдеры","profiles":[" MAIN "],"files":[]},
  {"id":"maps","title":"Карты","profiles":[],"files":[{"url":"http://127.0.0.1/x.jar"}]},
  {"id":"other","title":"Чужое","profiles":["creative"],"files":[]},
  {"id":"all","title":"Всем","files":[]}
])");

class Assemblies : public ::testing::Test {
 protected:
  void SetUp() override {
    service.route("GET", "/assembly/list");
    service.start();
    service.answer("/assembly/list", 200, kEntries.dump());
    launcher.state()->endpoints.assemblies_url = service.url("/assembly/list");
  }
  Answer fetch(const json& profile) {
    return launcher.call("fetch_assemblies", {{"profile", profile}});
  }
  std::vector<std::string> ids(const Answer& answer) {
    std::vector<std::string> out;
    if (!answer.ok) return out;
    const json listing = json::parse(answer.text);
    for (const json& entry : listing["mods"]) out.push_back(entry["id"]);
    return out;
  }

  StandInService service;
  HeadlessLauncher launcher;
};

TEST_F(Assemblies, TheServersEntriesWithItsStoredSelection) {
  const json profile = {{"name", "main"}, {"serverName", "Main-1"}};
  const std::vector<std::string> applying = {"shaders", "maps", "all"};
  Answer answer = fetch(profile);
  ASSERT_TRUE(answer.ok) << answer.text;
  EXPECT_EQ(ids(answer), applying) << answer.text;
  EXPECT_EQ(json::parse(answer.text)["selected"], json::array());

  // Stored exactly as given; answered as stored, not checked against the list.
  const json selection = {" Shaders", "gone", "gone"};
  EXPECT_EQ(
      launcher.call("save_assembly_selection", {{"profile", profile}, {"selected", selection}}),
      Answer::null());
  EXPECT_EQ(json::parse(fetch(profile).text)["selected"], selection);
  EXPECT_EQ(
      launcher.call("save_assembly_selection", {{"profile", profile}, {"selected", json::array()}}),
      Answer::null());
  EXPECT_EQ(json::parse(fetch(profile).text)["selected"], json::array());

  // The list under its key reads the same as the bare list.
  service.answer("/assembly/list", 200, json{{"items", kEntries}}.dump());
  EXPECT_EQ(ids(fetch(profile)), applying);
}

TEST_F(Assemblies, NameAndServerNameGoIntoTheQueryAndCannotChangeTheAddress) {
  struct Case {
    json profile;
    std::multimap<std::string, std::string> want;
  };
  const std::string tricky = "a&server=evil/../x?y#z +%20";
  const Case cases[] = {
      {{{"name", "Main"}}, {{"profile", "Main"}}},
      {{{"name", ""}, {"serverName", "   "}}, {{"profile", ""}}},
      {{{"name", " Main "}, {"serverName", " srv 1 "}},
       {{"profile", " Main "}, {"server", " srv 1 "}}},
      {{{"name", tricky}, {"serverName", "b=c&d"}}, {{"profile", tricky}, {"server", "b=c&d"}}},
  };
  for (const Case& c : cases) {
    service.forget();
    ASSERT_TRUE(fetch(c.profile).ok) << c.profile;
    auto sent = service.received("/assembly/list");
    ASSERT_EQ(sent.size(), 1u) << c.profile;
    EXPECT_EQ(sent[0].params, c.want) << c.profile;
    EXPECT_EQ(sent[0].header("Accept"), "application/json");
  }
  // After a query the configured address already has.
  launcher.state()->endpoints.assemblies_url = service.url("/assembly/list?channel=beta");
  service.forget();
  ASSERT_TRUE(fetch({{"name", "Main"}}).ok);
  EXPECT_EQ(service.received("/assembly/list")[0].params,
            (std::multimap<std::string, std::string>{{"channel", "beta"}, {"profile", "Main"}}));
}

TEST_F(Assemblies, FailuresAndTheSwitchedOffList) {
  const json profile = {{"name", "main"}};
  struct Case {
    int status;
    std::string body;
    std::string want;
  };
  const Case cases[] = {
      {404, kEntries.dump(), assembly_status_message(404)},
      {200, "<html/>", std::string(kAssemblyBodyMessage)},
      {200, R"({"other":[]})", std::string(kAssemblyListMessage)},
      {200, R"({"items":{"id":"x"}})", std::string(kAssemblyListMessage)},
      {200, R"([{"title":"no id"}])", std::string(kAssemblyListMessage)},
  };
  for (const Case& c : cases) {
    service.answer("/assembly/list", c.status, c.body);
    EXPECT_EQ(fetch(profile), Answer::error(c.want)) << c.body;
  }
  auto state = launcher.state();
  state->endpoints.assemblies_url = "not a url";
  EXPECT_EQ(fetch(profile), Answer::error(std::string(kAssemblyUrlMessage) + "not a url"));
  const std::string closed = HeadlessLauncher::closed_endpoints().assemblies_url;
  state->endpoints.assemblies_url = closed;
  EXPECT_EQ(fetch(profile), Answer::error(error_context_message(ErrorContext::AssemblyRequest,
                                                                closed + "?profile=main") +
                                          ": в соединении отказано"));

  // Switched off: no request, the stored selection still answered.
  ASSERT_TRUE(write_profile_list(*from_json_value<ServerProfile>(profile), {"maps"}).ok());
  service.forget();
  for (std::string off : {"", " \t "}) {
    state->endpoints.assemblies_url = off;
    EXPECT_EQ(fetch(profile), Answer::value(R"({"mods":[],"selected":["maps"]})"));
  }
  EXPECT_TRUE(service.received("/assembly/list").empty());
}

TEST(SettingsCommands, AFailedSaveKeepsTheCurrentSettings) {
  HeadlessLauncher launcher;
  Settings first = default_settings();
  first.language = "en";
  ASSERT_EQ(launcher.call("save_settings", {{"settings", to_json_value(first)}}), Answer::null());
  // The settings file cannot be replaced (a folder with content stands in its place).
  auto file = launcher.data_home() / kDataFolderName / kSettingsFileName;
  std::filesystem::remove(file);
  launcher::testing::write_file(file / "inside", "x");
  Settings second = first;
  second.ram_mb = 8192;
  // The answer names the file being saved, once, and says why.
  EXPECT_EQ(launcher.call("save_settings", {{"settings", to_json_value(second)}}),
            Answer::error("Не удалось заменить " + file.string() + ": " +
                          os_reason_text(std::make_error_code(std::errc::is_a_directory))));
  EXPECT_EQ(*launcher.state()->current_settings->lock(), first);
}

TEST(SystemMemory, MibOfTheTotalNeverBelowTheFloor) {
  const std::uint64_t gib = std::uint64_t{1} << 30;
  struct Case {
    std::uint64_t bytes;
    std::uint64_t want;
  };
  const Case cases[] = {{16 * gib, 16384},   {gib + gib / 2, 2048}, {0, 2048},
                        {gib, 2048},         {2 * gib - 1, 2048},   {3 * gib + 5, 3072},
                        {~0ull, ~0ull >> 20}};
  for (const Case& c : cases) EXPECT_EQ(memory_mib_from_bytes(c.bytes), c.want) << c.bytes;

  HeadlessLauncher launcher;
  Answer answer = launcher.call("get_system_memory");
  ASSERT_TRUE(answer.ok) << answer.text;
  json mib = json::parse(answer.text);
  ASSERT_TRUE(mib.is_number_unsigned()) << answer.text;
  EXPECT_GE(mib.get<std::uint64_t>(), 2048u);
}

}  // namespace
}  // namespace launcher::commands
