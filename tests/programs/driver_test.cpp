// The headless driver program, run as a child process on JSON lines.
#include "programs/driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "commands/commands.h"
#include "records/settings.h"
#include "shell/startup.h"
#include "support/local_http_server.h"
#include "support/temp_dir.h"

namespace launcher::programs {
namespace {

using launcher::testing::TempDir;

// `env`: variable assignments put before the program ("NEWS_LIST_URL=... ").
std::vector<nlohmann::json> run_driver_program(const TempDir& dir, const std::string& input,
                                               const std::string& env = {}) {
  launcher::testing::write_file(dir / "in.jsonl", input);
  std::string command = env + "'" + LAUNCHER_DRIVER_PATH + "' --data-home '" +
                        (dir / "home").string() + "' < '" + (dir / "in.jsonl").string() + "' > '" +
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
                         env);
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

}  // namespace
}  // namespace launcher::programs
