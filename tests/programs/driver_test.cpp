// The headless driver program, run as a child process on JSON lines.
#include "programs/driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "commands/commands.h"
#include "commands/launcher_fixture.h"
#include "flows/aux_jar.h"
#include "flows/stand_in_service.h"
#include "game/version_folders.h"
#include "platform/env_guard.h"
#include "records/data_store.h"
#include "records/settings.h"
#include "shell/startup.h"
#include "support/local_http_server.h"
#include "support/temp_dir.h"
#include "support/unix_socket.h"

namespace launcher::programs {
namespace {

namespace fs = std::filesystem;
using launcher::testing::TempDir;

// `home`: the data home under `dir`; `env`: variable assignments put before the program
// ("NEWS_LIST_URL=... ").
std::vector<nlohmann::json> run_driver_program(const TempDir& dir, const std::string& input,
                                               const std::string& home = "home",
                                               const std::string& env = {}) {
  launcher::testing::write_file(dir / "in.jsonl", input);
  std::string command = env + "'" + LAUNCHER_DRIVER_PATH + "' --data-home '" +
                        (dir / home).string() + "' < '" + (dir / "in.jsonl").string() + "' > '" +
                        (dir / "out.jsonl").string() + "' 2> '" + (dir / "err.txt").string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << launcher::testing::read_file(dir / "err.txt");
  std::vector<nlohmann::json> lines;
  std::istringstream out(launcher::testing::read_file(dir / "out.jsonl"));
  for (std::string line; std::getline(out, line);) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

nlohmann::json answer_with_id(const std::vector<nlohmann::json>& lines, const nlohmann::json& id) {
  for (const auto& line : lines)
    if (line.contains("id") && line["id"] == id) return line;
  return nullptr;
}

TEST(Driver, AnswersVersionAndDefaultSettingsOnAnEmptyDataFolder) {
  TempDir dir;
  auto lines = run_driver_program(dir,
                                  "{\"id\":1,\"cmd\":\"get_app_version\",\"args\":{}}\n"
                                  "{\"id\":2,\"cmd\":\"load_settings\",\"args\":{}}\n"
                                  "{\"id\":\"three\",\"cmd\":\"no_such_command\"}\n"
                                  "not json\n");
  EXPECT_EQ(answer_with_id(lines, 1), nlohmann::json::parse(R"({"id":1,"ok":"0.2.0"})"));

  // The defaults as the driver's own start-up sees them (the game folder under the data home).
  ::setenv("XDG_DATA_HOME", (dir / "home").c_str(), 1);
  nlohmann::json defaults = nlohmann::json::parse(to_json_compact(default_settings()));
  EXPECT_EQ(answer_with_id(lines, 2), (nlohmann::json{{"id", 2}, {"ok", defaults}}));

  nlohmann::json unknown = answer_with_id(lines, "three");
  ASSERT_TRUE(unknown.contains("err")) << unknown;
  EXPECT_NE(unknown["err"].get<std::string>().find("no_such_command"), std::string::npos);
  nlohmann::json malformed = answer_with_id(lines, nullptr);
  ASSERT_TRUE(malformed.contains("err")) << malformed;
  // The line's own fault, not a complaint about a missing "cmd".
  EXPECT_NE(malformed["err"].get<std::string>().find("JSON"), std::string::npos) << malformed;
  EXPECT_NE(malformed["err"].get<std::string>().find("line 1 column"), std::string::npos)
      << malformed;
  // Four answers; log events (the presence worker's, say) may come between them.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const nlohmann::json& line) { return !line.contains("event"); }),
            4);
}

std::string nested(std::size_t depth, std::string_view inner = "") {
  return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

// Hostile input from a caller and from the services: nesting far past the budget is refused
// where it is read, and the driver goes on answering.
TEST(Driver, DeepNestingFromCallersAndServicesIsRefusedWhereItIsRead) {
  TempDir dir;
  launcher::testing::LocalHttpServer service;
  const std::string deep = nested(1'000'000);
  service.server().Get("/news", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(deep, "application/json");
  });
  service.server().Post("/login", [&](const httplib::Request&, httplib::Response& res) {
    res.status = 401;
    res.set_content("{\"detail\":" + deep + "}", "application/json");
  });
  service.start();
  const std::string env = "NEWS_LIST_URL='" + service.url("/news") + "' LAUNCHER_LOGIN_URL='" +
                          service.url("/login") + "' ";
  const std::string deep_args =
      "{\"id\":1,\"cmd\":\"save_settings\",\"args\":{\"settings\":" + nested(100'000) + "}}\n";
  auto lines =
      run_driver_program(dir,
                         deep_args +
                             "{\"id\":2,\"cmd\":\"fetch_news\"}\n"
                             "{\"id\":3,\"cmd\":\"login\",\"args\":{\"request\":{\"login\":\"a\","
                             "\"password\":\"b\",\"remember\":false}}}\n"
                             "{\"id\":4,\"cmd\":\"get_app_version\"}\n",
                         "home", env);
  nlohmann::json refused = answer_with_id(lines, nullptr);
  ASSERT_TRUE(refused.contains("err")) << refused;
  EXPECT_NE(refused["err"].get<std::string>().find("recursion limit"), std::string::npos)
      << refused;
  for (int id : {2, 3}) {
    nlohmann::json answer = answer_with_id(lines, id);
    ASSERT_TRUE(answer.contains("err")) << id << " " << answer;
  }
  EXPECT_EQ(answer_with_id(lines, 4), nlohmann::json::parse(R"({"id":4,"ok":"0.2.0"})"));
}

// --data-home keeps every per-user folder in the given one: a sign-in that keeps its session
// makes its key file there, not in the user's real configuration folder, and never asks the
// desktop keyring on the session bus.
TEST(Driver, TheDataHomeIsolatesEveryUserFolderAndTheKeyring) {
  TempDir dir;
  launcher::testing::LocalHttpServer service;
  service.server().Post("/login", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"access_token":"tok","expires_in":60})", "application/json");
  });
  service.server().Get("/me", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"id":1,"nickname":"steve"})", "application/json");
  });
  service.server().Post("/hwid", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("{}", "application/json");
  });
  service.start();
  fs::create_directories(dir / "real-run");
  const int bus = launcher::testing::listen_unix(dir / "real-run" / "bus");
  ASSERT_GE(bus, 0);
  const std::string env =
      "HOME='" + (dir / "real-home").string() + "' XDG_CONFIG_HOME='" +
      (dir / "real-config").string() + "' XDG_RUNTIME_DIR='" + (dir / "real-run").string() +
      "' DBUS_SESSION_BUS_ADDRESS='unix:path=" + (dir / "real-run" / "bus").string() +
      "' LAUNCHER_LOGIN_URL='" + service.url("/login") + "' LAUNCHER_ME_URL='" +
      service.url("/me") + "' LAUNCHER_HWID_URL='" + service.url("/hwid") + "' ";
  auto lines = run_driver_program(dir,
                                  R"({"id":1,"cmd":"login","args":{"request":{)"
                                  R"("login":"steve","password":"pw","remember":true}}})"
                                  "\n",
                                  "home", env);
  ASSERT_TRUE(answer_with_id(lines, 1).contains("ok")) << answer_with_id(lines, 1);
  EXPECT_TRUE(fs::exists(dir / "home" / kDataFolderName / kSessionFileName));
  EXPECT_TRUE(fs::exists(dir / "home" / "config" / "plovark-launcher" / "data-protection.key"));
  EXPECT_FALSE(fs::exists(dir / "real-config"));
  EXPECT_FALSE(fs::exists(dir / "real-home"));
  EXPECT_EQ(launcher::testing::accept_unix(bus, 0), -1) << "the keyring's bus was asked";
  launcher::testing::close_fd(bus);
}

TEST(Driver, RoutesRequestsToTheNamedWindow) {
  TempDir dir;
  auto lines =
      run_driver_program(dir,
                         "{\"id\":1,\"cmd\":\"get_app_version\",\"window\":\"nowhere\"}\n"
                         "{\"id\":2,\"cmd\":\"clear_presence\",\"window\":\"debug-console\"}\n");
  EXPECT_TRUE(answer_with_id(lines, 1).contains("err"));
  EXPECT_EQ(answer_with_id(lines, 2), nlohmann::json::parse(R"({"id":2,"ok":null})"));
}

TEST(Driver, WritesEventsAsLines) {
  TempDir dir;
  ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
  auto backend = std::make_shared<desktop::HeadlessBackend>();
  auto app = shell::prepare_app(
      [&]() -> Result<std::shared_ptr<desktop::Backend>> {
        return std::shared_ptr<desktop::Backend>(backend);
      },
      commands::app_invoke_entry);
  ASSERT_TRUE(app.ok());
  desktop::AppHandle handle = app->handle();
  // Runs once the loop has started, before the first request.
  backend->post([handle] { handle.emit("launcher://progress", R"({"stage":"install"})"); });
  std::istringstream in("{\"id\":7,\"cmd\":\"get_app_version\"}\n");
  std::ostringstream out;
  EXPECT_EQ(launcher::programs::run_driver(*app, backend, in, out), 0);
  // Log lines (the presence worker's, say) may come at any moment; they are events too.
  std::istringstream lines(out.str());
  std::string kept;
  for (std::string line; std::getline(lines, line);)
    if (line.find("\"launcher://log\"") == std::string::npos) kept += line + "\n";
  EXPECT_EQ(kept,
            "{\"event\":\"launcher://progress\",\"payload\":{\"stage\":\"install\"}}\n"
            "{\"id\":7,\"ok\":\"0.2.0\"}\n");
}

// The driver's environment for an install from `service`: its auxiliary jar and assemblies,
// no presence client.
void point_driver_at(flows::testing::StandInService& service, launcher::testing::EnvGuard& env) {
  const std::string jar = "auxiliary jar";
  service.set_jar(jar);
  env.set(std::string(flows::kAuxJarUrlVariable), service.url("/aux.jar"));
  env.set(std::string(flows::kAuxJarSha256Variable), launcher::testing::sha256_hex(jar));
  env.set("ASSEMBLY_LIST_URL", service.url("/assemblies"));
  env.set("DISCORD_CLIENT_ID", std::nullopt);
}

// Two launcher processes on one instance: while one installs it, the other's install is
// refused with a message that says so; once the first is through, the second goes ahead.
TEST(Driver, AnotherLauncherProcessKeepsItsInstanceToItself) {
  TempDir dir;
  flows::testing::StandInService service;
  launcher::testing::EnvGuard env;
  point_driver_at(service, env);
  service.set_manifest(
      {{"sync",
        {{"files", nlohmann::json::array({service.file_entry("mods/a.jar", "a.jar", "mod")})}}}});
  const nlohmann::json args = {
      {"profile", {{"name", "Shared"}, {"manifestUrl", service.url("/manifest.json")}}},
      {"gameDirectory", (dir / "game").string()}};
  // Set up before the other process starts: it sets this process's environment.
  commands::testing::HeadlessLauncher here;
  here.state()->endpoints.assemblies_url = service.url("/assemblies");

  service.hold_files();
  std::vector<nlohmann::json> other_lines;
  std::thread other([&] {
    other_lines = run_driver_program(
        dir, nlohmann::json{{"id", 1}, {"cmd", "install_profile"}, {"args", args}}.dump() + "\n");
  });
  const bool other_downloads = service.wait_for_file_requests(1);
  desktop::Answer refused = here.call("install_profile", args);
  service.release_files();
  other.join();

  ASSERT_TRUE(other_downloads);
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.text.find("другом окне лаунчера"), std::string::npos) << refused.text;
  EXPECT_TRUE(answer_with_id(other_lines, 1).contains("ok")) << answer_with_id(other_lines, 1);
  const desktop::Answer after = here.call("install_profile", args);
  EXPECT_TRUE(after.ok) << after.text;
}

// An unchanged re-install of 10,000 files through the driver: every file still has its
// step's log line, its progress log line and its progress events under both names, twice
// (through the window and the application), each in the order written; the log file, the
// standard error and the log events hold the same lines in the same order.
TEST(Driver, AnUnchangedInstallOfTenThousandFilesReportsEveryFileInOrder) {
  constexpr int kFiles = 10000;
  TempDir dir;
  flows::testing::StandInService service;
  launcher::testing::EnvGuard env;
  point_driver_at(service, env);

  // The files are on disk already, so the first install only hashes and records them.
  const std::filesystem::path game = dir / "game";
  const std::filesystem::path version = game::version_dir_in_root(game, {"Big"});
  nlohmann::json files = nlohmann::json::array();
  for (int i = 0; i < kFiles; ++i) {
    const std::string path = "libraries/g" + std::to_string(i % 50) + "/f" + std::to_string(i);
    const std::string bytes = "file " + std::to_string(i);
    launcher::testing::write_file(version / path, bytes);
    files.push_back({{"path", path},
                     {"url", service.url("/files/f" + std::to_string(i))},
                     {"sha256", launcher::testing::sha256_hex(bytes)},
                     {"size", bytes.size()}});
  }
  service.set_manifest({{"sync", {{"files", files}}}});
  const std::string request =
      nlohmann::json{
          {"id", 1},
          {"cmd", "install_profile"},
          {"args",
           {{"profile", {{"name", "Big"}, {"manifestUrl", service.url("/manifest.json")}}},
            {"gameDirectory", game.string()}}}}
          .dump() +
      "\n";
  ASSERT_TRUE(answer_with_id(run_driver_program(dir, request, "first"), 1).contains("ok"));

  const auto lines = run_driver_program(dir, request, "second");
  EXPECT_EQ(service.file_requests(), 0);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back()["id"], 1) << "the answer comes after every event";
  ASSERT_TRUE(lines.back().contains("ok")) << lines.back();

  // Progress: per name, files 1..N in order, each twice.
  std::map<std::string, std::vector<int>> done;
  std::vector<std::string> log_events;
  for (const auto& line : lines) {
    if (!line.contains("event")) continue;
    const std::string name = line["event"];
    if (name == "launcher://log") {
      log_events.push_back(line["payload"]);
      continue;
    }
    const std::string message = line["payload"].value("status", "");
    if (message.starts_with("Файл ")) done[name].push_back(std::stoi(message.substr(9)));
  }
  std::vector<int> expected;
  for (int i = 1; i <= kFiles; ++i) expected.insert(expected.end(), {i, i});
  ASSERT_EQ(done.size(), 2u);
  for (const auto& [name, numbers] : done) EXPECT_TRUE(numbers == expected) << name;

  // Log: each file's step line, then its progress line; later one stale-pass line per record.
  auto ours = [](const std::vector<std::string>& all) {
    std::vector<std::string> kept;
    for (const auto& l : all)
      if (l.find("Без изменений с прошлой установки") != std::string::npos ||
          l.starts_with("[progress] install") || l.find("остаётся в плане") != std::string::npos)
        kept.push_back(l);
    return kept;
  };
  const std::vector<std::string> logged = ours(log_events);
  ASSERT_EQ(logged.size(), 3u * kFiles + 5) << "steps, progress of each file, stale pass and "
                                               "the flow's own progress";
  std::size_t steps = 0, stale = 0;
  for (std::size_t i = 0; i < logged.size(); ++i) {
    if (logged[i].find("Без изменений") == std::string::npos) {
      stale += logged[i].find("остаётся в плане") != std::string::npos;
      continue;
    }
    ++steps;
    EXPECT_EQ(stale, 0u) << "the stale pass runs after every file";
    ASSERT_LT(i + 1, logged.size());
    EXPECT_NE(logged[i + 1].find("Файл " + std::to_string(steps) + " из "), std::string::npos)
        << logged[i + 1];
  }
  EXPECT_EQ(steps, static_cast<std::size_t>(kFiles));
  EXPECT_EQ(stale, static_cast<std::size_t>(kFiles));

  auto file_lines = [](const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  };
  EXPECT_TRUE(ours(file_lines(launcher::testing::read_file(dir / "second" / kDataFolderName /
                                                           kLogFileName))) == logged);
  EXPECT_TRUE(ours(file_lines(launcher::testing::read_file(dir / "err.txt"))) == logged);
}

}  // namespace
}  // namespace launcher::programs
