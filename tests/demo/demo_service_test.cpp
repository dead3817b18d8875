// The demo service as the launcher and the demo game meet it: every document it publishes
// names files it really serves with their digests, its env file reads back through the
// launcher's own loader, its accounts refuse and accept as a community service does, and
// the demo game and agent refuse a launch that was prepared wrong.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <set>
#include <thread>

#include "digest.h"
#include "env_file.h"
#include "platform/env_file.h"
#include "platform/process.h"
#include "service.h"
#include "support/temp_dir.h"

namespace demo {
namespace {

namespace fs = std::filesystem;
using launcher::testing::read_file;
using launcher::testing::TempDir;
using launcher::testing::write_file;
using nlohmann::json;

std::unique_ptr<DemoService> start_service() {
  auto service = DemoService::start({DEMO_ARTIFACT_DIR, DEMO_DATA_DIR, 0});
  if (!service.ok()) ADD_FAILURE() << service.error().full_text();
  return service.ok() ? std::move(service).value() : nullptr;
}

class Http {
 public:
  explicit Http(const DemoService& service)
      : base_(service.url()), client_("127.0.0.1", service.port()) {
    client_.set_read_timeout(30, 0);
  }

  // The body at an absolute URL of the service; fails the test for another status.
  std::string get(const std::string& url) {
    EXPECT_TRUE(url.starts_with(base_)) << url;
    auto res = client_.Get(url.substr(base_.size()));
    EXPECT_TRUE(res && res->status == 200) << url << ": " << (res ? res->status : -1);
    return res ? res->body : std::string();
  }
  json get_json(const std::string& path) { return json::parse(get(base_ + path)); }
  httplib::Result post(const std::string& path, const json& body) {
    return client_.Post(path, body.dump(), "application/json");
  }

 private:
  std::string base_;
  httplib::Client client_;
};

// Downloads each file a document names and compares what it says of the file.
struct FileChecker {
  explicit FileChecker(Http& client) : http(client) {}
  Http& http;

  void entry(const json& file, const std::string& where) {
    const std::string url = file.at("url");
    const std::string bytes = http.get(url);
    EXPECT_EQ(bytes.size(), file.at("size").get<std::uint64_t>()) << where << ": " << url;
    if (file.contains("sha256")) {
      EXPECT_EQ(sha256_hex(bytes), file["sha256"]) << where << ": " << url;
    }
    if (file.contains("sha1")) {
      EXPECT_EQ(sha1_hex(bytes), file["sha1"]) << where << ": " << url;
    }
  }

  // The files of a version document in the game's own format.
  void version_document(const json& document, const std::string& where) {
    if (document.contains("downloads")) entry(document["downloads"]["client"], where);
    if (document.contains("assetIndex")) entry(document["assetIndex"], where);
    if (document.contains("logging")) entry(document["logging"]["client"]["file"], where);
    for (const json& library : document.at("libraries")) {
      const std::string name = library.at("name");
      if (!library.contains("downloads")) {
        // "group:artifact:version" below a repository address.
        auto [group, rest] =
            std::pair{name.substr(0, name.find(':')), name.substr(name.find(':') + 1)};
        const std::string artifact = rest.substr(0, rest.find(':'));
        const std::string version = rest.substr(rest.find(':') + 1);
        std::string path = group;
        std::replace(path.begin(), path.end(), '.', '/');
        json file = library;
        file["url"] = library.at("url").get<std::string>() + path + "/" + artifact + "/" + version +
                      "/" + artifact + "-" + version + ".jar";
        entry(file, where + " " + name);
        continue;
      }
      const json& downloads = library["downloads"];
      if (downloads.contains("artifact")) entry(downloads["artifact"], where + " " + name);
      const json classifiers = downloads.value("classifiers", json::object());
      for (const auto& [classifier, file] : classifiers.items())
        entry(file, where + " " + name + " " + classifier);
    }
  }
};

TEST(DemoService, EveryDocumentNamesFilesItServesWithTheirDigests) {
  auto service = start_service();
  ASSERT_TRUE(service);
  Http http(*service);
  FileChecker check(http);

  const LauncherDownloads& own = service->catalog().downloads();
  for (const Published* file : {&own.aux_jar, &own.runtime_modern, &own.runtime_legacy})
    check.entry({{"url", file->url}, {"sha256", file->sha256}, {"size", file->size}}, "launcher");
  EXPECT_EQ(json::parse(http.get(own.agent_argument)).at("meta").at("serverName"), "Plovark demo");

  std::set<std::string> shapes;
  for (std::size_t release = 0;; ++release) {
    const json list = http.get_json("/api/v1/launcher/servers/list");
    ASSERT_EQ(list.at("items").size(), 3u);
    for (const json& server : list["items"]) {
      const std::string name = server.at("name");
      const json manifest = json::parse(http.get(server.at("manifestUrl")));
      std::size_t version_documents = 0;
      for (const json& file : manifest.at("sync").at("files")) {
        check.entry(file, name + " manifest");
        const std::string path = file.at("path");
        if (path.starts_with("versions/") && path.ends_with(".json")) {
          check.version_document(json::parse(http.get(file["url"])), name + " " + path);
          ++version_documents;
        }
      }
      EXPECT_GE(version_documents, 1u) << name;
      const json build =
          json::parse(http.get(server.at("buildUrl").get<std::string>() + "/build.json"));
      EXPECT_EQ(build.at("version"), server.at("version")) << name;
      for (const json& file : build.at("sync").at("files")) check.entry(file, name + " build");
    }
    if (!service->next_release()) break;
  }
  for (const json& mod : http.get_json("/api/v1/launcher/assembly/list").at("items"))
    for (const json& file : mod.at("files"))
      check.entry(file, "optional mod " + mod["id"].get<std::string>());

  for (const DemoServer& server : service->catalog().servers()) shapes.insert(server.shape);
  EXPECT_EQ(shapes, (std::set<std::string>{"modern", "loader", "legacy"}));
}

TEST(DemoService, PicturesAreDataAddressesThePageAdmits) {
  auto service = start_service();
  ASSERT_TRUE(service);
  Http http(*service);
  std::vector<std::string> pictures;
  for (const json& item : http.get_json("/api/v1/news/listing"))
    for (const json& image : item.at("images")) pictures.push_back(image);
  for (const json& server : http.get_json("/api/v1/launcher/servers/list")["items"])
    pictures.push_back(server.at("imageUrl"));
  for (const json& mod : http.get_json("/api/v1/launcher/assembly/list")["items"])
    pictures.push_back(mod.at("imageUrl"));
  ASSERT_FALSE(pictures.empty());
  for (const std::string& picture : pictures)
    EXPECT_TRUE(picture.starts_with("data:image/svg+xml;base64,")) << picture.substr(0, 40);
}

TEST(DemoEnvFile, ReplacesOnlyWhatADemoServiceWroteAndRemovesOnlyItsOwn) {
  const EnvVariables variables = {{"NEWS_LIST_URL", "http://127.0.0.1:1/news"}};
  struct Case {
    const char* name;
    std::optional<std::string> before;  // none: no file
    bool written;
  };
  const std::vector<Case> cases = {
      {"no file", std::nullopt, true},
      {"an older demo's file", std::string(kEnvMarker) + " (pid 1)\nNEWS_LIST_URL=x\n", true},
      {"the player's own file", "NEWS_LIST_URL=https://news.example\n", false},
      {"an empty file", "", false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path file = dir / ".env";
    if (c.before) write_file(file, *c.before);
    launcher::Status status = write_env_file(file, variables, "pid 42");
    EXPECT_EQ(status.ok(), c.written) << c.name;
    EXPECT_EQ(read_file(file), c.written ? env_file_text(variables, "pid 42") : *c.before)
        << c.name;
    if (c.written) {
      EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
                fs::perms::owner_read | fs::perms::owner_write)
          << c.name;
    }

    remove_env_file(file, "pid 7");
    EXPECT_EQ(fs::exists(file), c.before.has_value() || c.written) << c.name << ": another owner";
    remove_env_file(file, "pid 42");
    EXPECT_EQ(fs::exists(file), !c.written) << c.name << ": its owner";
  }
}

TEST(DemoEnvFile, TheLauncherReadsBackEveryVariable) {
  auto service = start_service();
  ASSERT_TRUE(service);
  const EnvVariables variables = service->launcher_variables();
  auto parsed = launcher::platform::parse_env_text(env_file_text(variables, "pid 1"));
  ASSERT_TRUE(parsed.ok()) << parsed.error().full_text();
  EXPECT_EQ(*parsed, variables);
  for (const auto& [name, value] : variables)
    EXPECT_TRUE(value.starts_with(service->url()) || value.size() == 64) << name << "=" << value;
}

TEST(DemoAccounts, SignInRefusesAndAcceptsLikeTheCommunityService) {
  AccountStore store(seeded_accounts());
  struct Case {
    json body;
    int status;
    std::string code;  // of the refusal
  };
  const std::vector<Case> cases = {
      {{{"login", "demo"}, {"password", "demo12345"}}, 200, ""},
      {{{"login", "DEMO@demo.plovark.local"}, {"password", "demo12345"}}, 200, ""},
      {{{"login", "demo"}, {"password", "wrong"}}, 401, "invalid_credentials"},
      {{{"login", "nobody"}, {"password", "demo12345"}}, 401, "invalid_credentials"},
      {{{"login", "demo"}}, 400, "bad_request"},
      // The code is asked for only once the password is right.
      {{{"login", "guard"}, {"password", "wrong"}}, 401, "invalid_credentials"},
      {{{"login", "guard"}, {"password", "guard12345"}}, 401, "totp_required"},
      {{{"login", "guard"}, {"password", "guard12345"}, {"totp_code", ""}}, 401, "totp_required"},
      {{{"login", "guard"}, {"password", "guard12345"}, {"totp_code", "111111"}},
       401,
       "totp_invalid"},
      {{{"login", "guard"}, {"password", "guard12345"}, {"totp_code", "424242"}}, 200, ""},
      {{{"login", "guard"}, {"password", "guard12345"}, {"totpCode", "424242"}}, 200, ""},
  };
  for (const Case& c : cases) {
    const Reply reply = store.sign_in(c.body);
    EXPECT_EQ(reply.status, c.status) << c.body.dump();
    if (c.status == 200) {
      const Reply profile =
          store.profile("Bearer " + reply.body.at("access_token").get<std::string>());
      EXPECT_EQ(profile.status, 200) << c.body.dump();
      EXPECT_TRUE(profile.body.at("user").contains("roleId"));
    } else {
      EXPECT_EQ(reply.body["detail"]["code"], c.code) << c.body.dump();
      EXPECT_FALSE(reply.body["detail"]["message"].get<std::string>().empty());
    }
  }
  EXPECT_EQ(store.profile("Bearer unknown").status, 401);
  EXPECT_EQ(store.profile("").status, 401);
}

TEST(DemoAccounts, ARegisteredPlayerSignsInAndItsGameSessionChecksOut) {
  AccountStore store(seeded_accounts());
  const json form = {{"nickname", "Steve_2"},
                     {"email", "steve@example.org"},
                     {"password", "long-enough"},
                     {"confirm_password", "long-enough"}};
  struct Case {
    json change;
    int status;
    std::string field;  // named in the errors
  };
  const std::vector<Case> refused = {
      {{{"nickname", "ab"}}, 422, "nickname"},
      {{{"nickname", "Стив"}}, 422, "nickname"},
      {{{"email", "no-at-sign"}}, 422, "email"},
      {{{"password", "short"}, {"confirm_password", "short"}}, 422, "password"},
      {{{"confirm_password", "other-text"}}, 422, "confirm_password"},
      {{{"nickname", "demoplayer"}}, 409, ""},
      {{{"email", "demo@demo.plovark.local"}}, 409, ""},
  };
  for (const Case& c : refused) {
    json body = form;
    body.update(c.change);
    const Reply reply = store.sign_up(body);
    EXPECT_EQ(reply.status, c.status) << body.dump();
    if (!c.field.empty()) {
      EXPECT_TRUE(reply.body.at("errors").contains(c.field)) << body.dump();
    }
  }

  ASSERT_EQ(store.sign_up(form).status, 201);
  EXPECT_EQ(store.sign_up(form).status, 409);
  EXPECT_EQ(store.sign_in({{"login", "steve_2"}, {"password", "long-enough"}}).status, 200);

  const Reply session =
      store.game_session({{"login", "Steve_2"}, {"password", "long-enough"}}, "DEVICE");
  ASSERT_EQ(session.status, 200);
  const json game = session.body;
  const json valid = {{"accessToken", game.at("accessToken")},
                      {"uuid", game.at("uuid")},
                      {"username", game.at("name")}};
  EXPECT_EQ(store.validate_game_session(valid).status, 204);
  for (const char* key : {"accessToken", "uuid", "username"}) {
    json wrong = valid;
    wrong[key] = "someone-else";
    EXPECT_EQ(store.validate_game_session(wrong).status, 403) << key;
  }
  EXPECT_EQ(store.game_session({{"login", "Steve_2"}, {"password", "x"}}, "").status, 401);
}

// The demo game and agent started by hand, the way a launch would start them.
class DemoGameRun {
 public:
  struct Outcome {
    std::optional<launcher::platform::ExitStatus> status;  // none: stopped while running
    std::string output;
  };

  // Starts Java with `args`; stops it once `running_line` is printed.
  static Outcome run(const std::vector<std::string>& args, const std::string& running_line) {
    launcher::platform::SpawnOptions options;
    options.program = DEMO_JAVA;
    options.args = args;
    options.pipe_stdout = true;
    options.pipe_stderr = true;
    auto spawned = launcher::platform::spawn_process(options);
    if (!spawned.ok()) {
      ADD_FAILURE() << spawned.error().full_text();
      return {};
    }
    auto process = spawned->process;
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::string output;
    bool stopped = false;
    auto reader = [&](launcher::platform::PipeEnd& pipe) {
      char buffer[4096];
      for (;;) {
        auto n = pipe.read(buffer, sizeof buffer);
        if (!n.ok() || *n == 0) return;
        std::lock_guard lock(mutex);
        output.append(buffer, *n);
        if (!stopped && output.find(running_line) != std::string::npos) {
          stopped = true;
          (void)process->terminate();
        }
      }
    };
    std::thread out([&] { reader(*spawned->stdout_pipe); });
    std::thread err([&] { reader(*spawned->stderr_pipe); });
    // A game that neither ends nor gets ready is stopped after a minute.
    std::thread watchdog([&] {
      std::unique_lock lock(mutex);
      if (!done.wait_for(lock, std::chrono::seconds(60), [&] { return finished; }))
        (void)process->terminate();
    });
    auto status = process->wait();
    out.join();
    err.join();
    {
      std::lock_guard lock(mutex);
      finished = true;
    }
    done.notify_all();
    watchdog.join();
    Outcome outcome;
    outcome.output = output;
    if (!stopped && status.ok()) outcome.status = *status;
    return outcome;
  }
};

TEST(DemoGame, RunsOnlyWhenTheLaunchWasPreparedRight) {
  auto service = start_service();
  ASSERT_TRUE(service);
  Http http(*service);
  auto session = http.post("/api/v1/launcher/auth/game-signin",
                           {{"login", "demo"}, {"password", "demo12345"}});
  ASSERT_TRUE(session && session->status == 200);
  const json game = json::parse(session->body);
  TempDir dir;
  write_file(dir / "natives" / "libdemo-natives.so", "demo");
  fs::create_directories(dir / "instance" / "mods");

  const std::string agent = std::string(DEMO_ARTIFACT_DIR) + "/agent/plovark-demo-agent.jar";
  const std::string class_path = std::string(DEMO_ARTIFACT_DIR) +
                                 "/game/demo-game-1.0.jar:" + DEMO_ARTIFACT_DIR +
                                 "/game/demo-options-1.0.jar";
  const std::string agent_root = service->catalog().downloads().agent_argument;
  auto launch = [&](std::string agent_option, std::string natives, std::string token,
                    bool with_uuid) {
    std::vector<std::string> args;
    if (!agent_option.empty()) args.push_back(agent_option);
    args.insert(args.end(),
                {"-Djava.library.path=" + natives, "-cp", class_path, "ru.plovark.demo.game.Main",
                 "--username", game.at("name"), "--version", "1.20.1", "--gameDir",
                 (dir / "instance").string(), "--accessToken", token});
    if (with_uuid) args.insert(args.end(), {"--uuid", game.at("uuid")});
    return args;
  };
  const std::string natives = (dir / "natives").string();
  const std::string token = game.at("accessToken");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::optional<int> exit_code;  // none: it runs
    std::string says;
  };
  const std::vector<Case> cases = {
      {"prepared right", launch("-javaagent:" + agent + "=" + agent_root, natives, token, true),
       std::nullopt, "[demo-game] Игра идёт: игрок DemoPlayer"},
      {"no agent", launch("", natives, token, true), 4, "Java-агент"},
      {"agent without an address", launch("-javaagent:" + agent, natives, token, true), 8,
       "[demo-agent] Ошибка: не задан адрес"},
      {"agent at the old address",
       launch("-javaagent:" + agent + "=" + service->url() + "/nowhere", natives, token, true), 8,
       "[demo-agent] Ошибка"},
      {"another player's token",
       launch("-javaagent:" + agent + "=" + agent_root, natives, "0123", true), 3,
       "недействительна"},
      {"no player id", launch("-javaagent:" + agent + "=" + agent_root, natives, token, false), 2,
       "--uuid"},
      {"no natives",
       launch("-javaagent:" + agent + "=" + agent_root, (dir / "none").string(), token, true), 5,
       "libdemo-natives.so"},
  };
  for (const Case& c : cases) {
    const DemoGameRun::Outcome outcome = DemoGameRun::run(c.args, "[demo-game] Игра идёт");
    if (c.exit_code) {
      ASSERT_TRUE(outcome.status) << c.name << ":\n" << outcome.output;
      EXPECT_EQ(outcome.status->code, *c.exit_code) << c.name << ":\n" << outcome.output;
    } else {
      EXPECT_FALSE(outcome.status) << c.name << ":\n" << outcome.output;
    }
    EXPECT_NE(outcome.output.find(c.says), std::string::npos) << c.name << ":\n" << outcome.output;
    EXPECT_EQ(outcome.output.find(token), std::string::npos) << c.name << ": the token was printed";
  }
}

}  // namespace
}  // namespace demo
