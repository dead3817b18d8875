// The launch command through the real handler: a stand-in account service and download
// host on 127.0.0.1, a Java runtime archive whose java runs the installed JDK, and a small
// Java program compiled here as the game.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "account/launch_credentials.h"
#include "commands/command_fixture.h"
#include "flows/aux_jar.h"
#include "flows/java_runtime.h"
#include "flows/launch_flow.h"
#include "flows/launch_task.h"
#include "flows/runtime_fixture.h"
#include "flows/stand_in_service.h"
#include "game/game_watch.h"
#include "game/java_discovery.h"
#include "game/version_folders.h"
#include "platform/env_guard.h"
#include "shell/endpoints.h"
#include "shell/progress.h"
#include "support/local_http_server.h"

namespace launcher::commands {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using desktop::Answer;
using json = nlohmann::json;
using launcher::testing::read_file;
using launcher::testing::sha256_hex;
using launcher::testing::write_file;

// The secrets all differ, so a failed search of the log at the end of the first test tells which
// one got through.
constexpr const char* kGameToken = "game-session-token-5f1c9a";
constexpr const char* kLauncherToken = "launcher-token-77ab";
// Where the agent is told the sign-in service is; the stand-in agent only prints it.
constexpr const char* kAgentAddress = "http://127.0.0.1:1/moved-auth";
constexpr const char* kPassword = "pw-Secret-123";
// Given without dashes, and expected to reach the game's --uuid in the same form.
constexpr const char* kPlayerUuid = "0f0e0d0c0b0a09080706050403020100";

// The game: prints its JVM options, class path, folder and arguments, writes to both
// streams (a line in a single-byte code page, a last line without a line feed), then
// ends with status 3, or with --wait reports READY and waits to be stopped.
constexpr const char* kGameSource = R"(
import java.io.File;
import java.lang.management.ManagementFactory;
import java.util.Arrays;

public class Main {
  public static void main(String[] args) throws Exception {
    for (String a : ManagementFactory.getRuntimeMXBean().getInputArguments())
      System.out.println("JVM:" + a);
    System.out.println("CP:" + System.getProperty("java.class.path"));
    System.out.println("CWD:" + new File(".").getCanonicalPath());
    for (String a : args) System.out.println("ARG:" + a);
    System.err.println("ERR:to stderr");
    System.out.write(new byte[] {'R', 'A', 'W', ':', (byte) 0xcf, (byte) 0xf0, '\n'});
    System.out.print("LAST:no line feed");
    System.out.flush();
    if (Arrays.asList(args).contains("--wait")) {
      System.out.println();
      System.out.println("READY");
      System.out.flush();
      Thread.sleep(60000);
    }
    System.exit(3);
  }
}
)";

// The premain output proves that the JVM really loaded the agent and passed it the text after "=",
// which the option list alone would not show.
constexpr const char* kAgentSource = R"(
public class Agent {
  public static void premain(String arg) { System.out.println("AGENT:" + arg); }
}
)";

// Holds the jars' bytes rather than paths, because the folder they are built in is deleted once
// they have been read.
struct GameJars {
  std::string game;
  std::string agent;
};

// Compiled once for the whole suite.
const GameJars& game_jars() {
  // A function-local static is initialised once, even with several threads calling. If the build
  // throws, it stays uninitialised and the next call tries again.
  static const GameJars jars = [] {
    launcher::testing::TempDir work;
    write_file(work / "src/Main.java", kGameSource);
    write_file(work / "src/Agent.java", kAgentSource);
    write_file(work / "manifest.txt", "Premain-Class: Agent\n");
    // Quoted for the shell, so a temporary path with spaces stays one word.
    const std::string w = "'" + work.path().string() + "'";
    const std::string command = "cd " + w +
                                " && javac -d out src/Main.java src/Agent.java"
                                " && jar cf game.jar -C out Main.class"
                                " && jar cfm agent.jar manifest.txt -C out Agent.class";
    // Needs javac and jar on the PATH. The commands are joined with &&, so a failure in any step
    // gives a non-zero status here.
    if (std::system(command.c_str()) != 0) throw std::runtime_error("javac failed");
    return GameJars{read_file(work / "game.jar"), read_file(work / "agent.jar")};
  }();
  return jars;
}

// The stand-in account service and download host, and the environment that points the
// launcher at it. Set up before the launcher's state reads its endpoints.
class StandInService {
 public:
  // The handlers are registered before the server starts, and the addresses are put into the
  // environment only once it is running.
  StandInService() {
    auto& s = server_.server();
    s.Post("/game-signin", [this](const httplib::Request& req, httplib::Response& res) {
      // Handlers run on the server's threads while the test reads the lists, so both sides take
      // this mutex.
      std::lock_guard lock(mutex_);
      // Parsing without exceptions keeps a malformed body as a discarded value for the test to
      // see. The call is recorded before the refusal below, so refused sign-ins are counted too.
      signins_.push_back(
          {json::parse(req.body, nullptr, false), req.get_header_value("X-Device-Id")});
      // Counts down one refusal per request: after refuse_next(1) the first sign-in gets 401 and
      // the second succeeds.
      if (refusals_ > 0) {
        --refusals_;
        res.status = 401;
        res.set_content(R"({"message":"Неверный логин или пароль"})", "application/json");
        return;
      }
      res.set_content(
          json{{"session", {{"name", "Steve"}, {"uuid", kPlayerUuid}, {"accessToken", kGameToken}}}}
              .dump(),
          "application/json");
    });
    s.Post("/hwid", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      // Here the kept header is Authorization; for sign-ins it is the device id.
      devices_.push_back(
          {json::parse(req.body, nullptr, false), req.get_header_value("Authorization")});
      res.set_content("{}", "application/json");
    });
    // The archive is constant after construction, so it is served without the lock.
    s.Get("/jre.tar.gz", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(runtime_, "application/gzip");
    });
    s.Get("/agent.jar", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(game_jars().agent, "application/java-archive");
    });
    server_.start();

    env_.set("VRK_SIGNIN_URL", server_.url("/game-signin"));
    env_.set("LAUNCHER_HWID_URL", server_.url("/hwid"));
    env_.set("LAUNCHER_DEVICE_SEED", "launch-test-device");
    // An empty optional removes the variable, so a value set in the developer's own shell cannot
    // change the outcome. The same goes for the custom Java switch below.
    env_.set("DISCORD_CLIENT_ID", std::nullopt);
    env_.set(flows::kCustomJavaVariable, std::nullopt);
    // Both runtimes are the same archive at the same address; a test tells them apart by the
    // folder they are unpacked into.
    for (auto [url, digest] :
         {std::pair{game::kModernRuntimeUrlVariable, flows::kModernRuntimeDigestVariable},
          std::pair{game::kLegacyRuntimeUrlVariable, flows::kLegacyRuntimeDigestVariable}}) {
      env_.set(url, server_.url("/jre.tar.gz"));
      env_.set(digest, sha256_hex(runtime_));
    }
    env_.set(std::string(shell::kAgentUrlVariable), kAgentAddress);
    env_.set(std::string(flows::kAuxJarUrlVariable), server_.url("/agent.jar"));
    // The first test to get here also pays for the Java build, through game_jars(). Later requests
    // for the agent find it ready.
    env_.set(std::string(flows::kAuxJarSha256Variable), sha256_hex(game_jars().agent));
  }

  struct Call {
    json body;
    std::string header;
  };
  // Returns a copy made under the lock, so the test can look through it while requests still
  // arrive.
  std::vector<Call> signins() {
    std::lock_guard lock(mutex_);
    return signins_;
  }
  std::vector<Call> devices() {
    std::lock_guard lock(mutex_);
    return devices_;
  }
  void refuse_next(int count) {
    std::lock_guard lock(mutex_);
    refusals_ = count;
  }

 protected:
  // Protected so that a test can set further variables. As the first member it is destroyed last,
  // and the environment is restored after the server has stopped.
  launcher::testing::EnvGuard env_;

 private:
  // Runs the installed JDK, as a downloaded runtime's java would.
  const std::string runtime_ = flows::testing::runtime_archive("exec java \"$@\"");
  launcher::testing::LocalHttpServer server_;
  std::mutex mutex_;
  std::vector<Call> signins_;
  std::vector<Call> devices_;
  // Zero means that sign-ins are accepted; refuse_next sets the number of 401 answers still to
  // come.
  int refusals_ = 0;
};

// Polls every 20 ms. The condition is tried before the clock is looked at, so it is evaluated at
// least once even with a limit of zero.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// The order of the bases matters: StandInService is constructed first, so the environment is
// complete when CommandFixture creates the launcher's state. On the way out the launcher goes
// first.
class LaunchCommand : public StandInService, public testing::CommandFixture {
 protected:
  LaunchCommand() {
    // The launcher gets the sending end and the test keeps the receiving end, so presence updates
    // can be read here without a Discord client.
    auto [sender, receiver] = game::make_channel<game::PresenceMessage>();
    state().presence_sender = std::move(sender);
    presence_.emplace(std::move(receiver));
  }

  // The space checks that paths stay whole on the way to the game's command line. The folder is
  // not created here, and one test relies on it being absent.
  fs::path game_dir() const { return dir() / "Game Folder"; }

  // Installs a version document (and the game jar beside it) for the profile `name`.
  fs::path install(const std::string& name, json document) {
    // Writes the files directly and does not run the install command, so launch tests depend
    // neither on a manifest nor on a recorded state.
    const fs::path version_dir = game::version_dir_in_root(game_dir(), {name});
    const std::string id = document["id"];
    write_file(version_dir / "versions" / id / (id + ".json"), document.dump(2));
    write_file(version_dir / "versions" / id / (id + ".jar"), game_jars().game);
    return version_dir;
  }

  // By default the request can sign in. A test passes blank values to remove the credentials,
  // while the session keeps its own login. The 1500 MB come back as -Xms1500M and -Xmx1500M, and
  // the last setting makes the main window hide during the game.
  json request(const std::string& profile, std::string login = "steve",
               std::string password = kPassword) const {
    return {
        {"request",
         {{"profile", {{"name", profile}}},
          {"session", {{"accessToken", kLauncherToken}, {"expiresAtUnix", 0}, {"login", "steve"}}},
          {"login", login},
          {"password", password},
          {"settings",
           {{"gameDirectory", game_dir().string()},
            {"javaPath", ""},
            {"ramMb", 1500},
            {"hideLauncherWhileInGame", true}}}}}};
  }

  // Returns what follows the prefix: for "[game] ARG:" the line "[game] ARG:--username" gives
  // "--username".
  std::vector<std::string> lines_with(std::string_view prefix) const {
    std::vector<std::string> found;
    for (const auto& line : log().lines())
      if (line.starts_with(prefix)) found.push_back(line.substr(prefix.size()));
    return found;
  }
  std::vector<std::string> exit_lines() const {
    std::vector<std::string> found;
    for (const auto& line : log().lines())
      if (line.find("Игра завершилась") != std::string::npos) found.push_back(line);
    return found;
  }

  // The game-running flags and the progress ("stage percent") sent to the window "main".
  // An install of "Survival" whose download stage waits until the server releases its files.
  std::future<Answer> start_held_install(flows::testing::StandInService& server) {
    server.set_manifest(
        {{"sync", {{"files", json::array({server.file_entry("mods/a.jar", "a.jar", "mod")})}}}});
    // Without a build document and an assembly address, the one mod file is all there is to
    // download, so the held request is surely that file.
    server.set_build(nullptr);
    state().endpoints.assemblies_url.clear();
    // Must come before the command starts, or the file could be delivered before the test gets to
    // look.
    server.hold_files();
    const json args = {
        {"profile", {{"name", "Survival"}, {"manifestUrl", server.url("/manifest.json")}}},
        {"gameDirectory", game_dir().string()}};
    // Shared because the callback runs after this function has returned, and because a
    // std::function needs a callable that can be copied.
    auto installed = std::make_shared<std::promise<Answer>>();
    backend().invoke("main", "install_profile", args,
                     [installed](Answer a) { installed->set_value(std::move(a)); });
    return installed->get_future();
  }
  // Events to other windows are left out, so each change of the flag appears once.
  std::vector<std::string> running_flags() {
    std::vector<std::string> flags;
    for (const auto& e : backend().events())
      if (e.name == shell::kGameRunningEventName && e.source == "main")
        flags.push_back(e.payload());
    return flags;
  }
  std::vector<std::string> progress() {
    std::vector<std::string> steps;
    for (const auto& e : backend().events()) {
      if (e.name != shell::kProgressEventName || e.source != "main") continue;
      json p = json::parse(e.payload());
      steps.push_back(p["stage"].get<std::string>() + " " +
                      std::to_string(p["percent"].get<int>()));
    }
    return steps;
  }
  bool main_visible() { return backend().window("main")->visible; }
  // The watcher has restored the launcher and both readers are through.
  bool game_over() {
    // The exit and the output arrive from different threads, so the exit line alone does not mean
    // that the log is complete. Waiting for one late line from each stream as well lets the tests
    // compare whole lists.
    return !exit_lines().empty() && main_visible() && !lines_with("[game] LAST:").empty() &&
           !lines_with("[game:err] ").empty();
  }

  std::optional<game::PresenceReceiver> presence_;
};

// The -Xmx512M is there to be dropped in favour of the player's memory setting. The placeholders
// cover values from the account, the version and the folders.
json modern_document(std::vector<std::string> extra_game_args = {}) {
  json game = {"--username", "${auth_player_name}", "--version",     "${version_name}",
               "--gameDir",  "${game_directory}",   "--accessToken", "${auth_access_token}"};
  for (auto& arg : extra_game_args) game.push_back(arg);
  return {
      {"id", "1.20.1"},
      {"mainClass", "Main"},
      {"assetIndex", {{"id", "5"}}},
      {"arguments",
       {{"jvm", {"-Djava.library.path=${natives_directory}", "-Xmx512M", "-cp", "${classpath}"}},
        {"game", game}}}};
}

TEST_F(LaunchCommand, TheGameRunsWithItsArgumentsAndItsOutputReachesTheLog) {
  const fs::path version_dir = install("Survival", modern_document());
  // The command answers once the game has started, not when it ends, so everything about the exit
  // has to be waited for.
  ASSERT_EQ(call("launch_profile", request("Survival")), Answer::null());
  ASSERT_TRUE(eventually([&] { return game_over(); }));

  const fs::path instance = game::version_dir_in_alt_root(game_dir(), {"Survival"});
  // The document asks for the first four options; the launcher adds those it does not mention,
  // from --uuid on. The game prints its real access token, and "***" shows that the log masks it.
  const std::vector<std::string> args = lines_with("[game] ARG:");
  EXPECT_EQ(args, (std::vector<std::string>{"--username", "Steve", "--version", "1.20.1",
                                            "--gameDir", instance.string(), "--accessToken", "***",
                                            "--uuid", kPlayerUuid, "--userType", "Mojang",
                                            "--clientId", "clientId", "--xuid", "xuid"}));
  // The launcher's options come first: the agent with its argument, then the two heap
  // sizes; the document's own heap option is gone.
  const std::vector<std::string> jvm = lines_with("[game] JVM:");
  // Stops the test here if there are too few options, since the four indexes below would otherwise
  // read past the end.
  ASSERT_GE(jvm.size(), 4u);
  EXPECT_EQ(jvm[0],
            "-javaagent:" + (game_dir() / "injectors/authlib-injector-1.2.5-plovark.jar").string() +
                "=" + kAgentAddress);
  EXPECT_EQ(jvm[1], "-Xms1500M");
  EXPECT_EQ(jvm[2], "-Xmx1500M");
  // Natives belong to the version folder, while --gameDir and the working directory are the
  // instance folder.
  EXPECT_EQ(jvm[3], "-Djava.library.path=" + (version_dir / "natives").string());
  EXPECT_EQ(std::count(jvm.begin(), jvm.end(), "-Xmx512M"), 0);
  EXPECT_EQ(lines_with("[game] AGENT:"), std::vector<std::string>{kAgentAddress});
  EXPECT_EQ(lines_with("[game] CWD:"), std::vector<std::string>{instance.string()});
  // The document lists no libraries, so the class path is the game jar alone.
  EXPECT_EQ(lines_with("[game] CP:"),
            std::vector<std::string>{(version_dir / "versions/1.20.1/1.20.1.jar").string()});
  EXPECT_EQ(lines_with("[game:err] "), std::vector<std::string>{"ERR:to stderr"});
  // The bytes CF F0 are not valid UTF-8, as F0 cannot follow CF. Each becomes U+FFFD, which is EF
  // BF BD in UTF-8, so two bytes turn into six and the line is kept.
  EXPECT_EQ(lines_with("[game] RAW:"), std::vector<std::string>{"\xef\xbf\xbd\xef\xbf\xbd"});
  // The last line has no line feed, so the reader must hand over what is left when the stream
  // ends.
  EXPECT_EQ(lines_with("[game] LAST:"), std::vector<std::string>{"no line feed"});
  EXPECT_TRUE(fs::is_directory(instance / "mods"));

  // The exit is seen once; the flag went up and down; the window came back.
  ASSERT_EQ(exit_lines().size(), 1u);
  EXPECT_NE(exit_lines()[0].find("код выхода 3"), std::string::npos) << exit_lines()[0];
  EXPECT_EQ(running_flags(), (std::vector<std::string>{"true", "false"}));
  EXPECT_TRUE(main_visible());
  // The process handle is emptied after the exit, which leaves nothing for stop_game to act on.
  EXPECT_FALSE(*state().game_process->lock());

  // The exact list is compared, so a step added to or taken from the launch has to be entered here
  // too.
  EXPECT_EQ(progress(),
            (std::vector<std::string>{"auth 6", "auth 14", "launch 22", "launch 34", "launch 48",
                                      "launch 60", "launch 76", "launch 92", "launch 100"}));

  // The sign-in and the device registration as the service saw them.
  const auto signed_in = signins();
  ASSERT_EQ(signed_in.size(), 1u);
  EXPECT_EQ(signed_in[0].body, (json{{"login", "steve"}, {"password", kPassword}}));
  // The device id is 64 characters long, and the registration below must send the same value as
  // its hwid.
  EXPECT_EQ(signed_in[0].header.size(), 64u);
  const auto registered = devices();
  ASSERT_EQ(registered.size(), 1u);
  // The registration is authorised with the launcher's session token, not with the token the
  // sign-in returned for the game.
  EXPECT_EQ(registered[0].header, std::string("Bearer ") + kLauncherToken);
  EXPECT_EQ(registered[0].body, (json{{"hwid", signed_in[0].header}}));

  // Presence: the game with its start time, then the launcher's texts.
  auto first = presence_->recv();
  auto second = presence_->recv();
  // Both messages are dereferenced below, so a closed channel has to end the test here.
  ASSERT_TRUE(first && second);
  const auto& playing = std::get<PresenceUpdate>(*first);
  EXPECT_NE(playing.details->find("Steve"), std::string::npos);
  EXPECT_NE(playing.state->find("Survival"), std::string::npos);
  EXPECT_GT(playing.start_timestamp.value_or(0), 0);
  EXPECT_EQ(std::get<PresenceUpdate>(*second), game::launcher_presence_update());

  // No secret reaches the log.
  const std::string text = log().text();
  // The log is not empty of the game's own output, which included the access token, so this also
  // covers text the launcher did not write itself.
  for (const char* secret : {kGameToken, kLauncherToken, kPassword})
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
}

// The settings' default Java path names the Windows launcher; here it means this host's.
TEST_F(LaunchCommand, TheDefaultJavaPathStartsThisHostsJava) {
  install("Survival", modern_document());
  // The fixture removed this variable; setting it makes the launcher use the javaPath from the
  // settings.
  env_.set(flows::kCustomJavaVariable, "1");
  json args = request("Survival");
  args["request"]["settings"]["javaPath"] = "javaw.exe";
  ASSERT_EQ(call("launch_profile", args), Answer::null());
  ASSERT_TRUE(eventually([&] { return game_over(); }));
  EXPECT_NE(log().text().find("Java: java, "), std::string::npos);
  EXPECT_EQ(lines_with("[game] CWD:").size(), 1u);
  // With the player's own Java in use, no runtime is downloaded or unpacked.
  EXPECT_FALSE(fs::exists(game_dir() / "runtime"));
}

// A launch while its instance is being installed would start on half-written files.
TEST_F(LaunchCommand, ALaunchWhileItsInstanceIsInstalledIsRefused) {
  flows::testing::StandInService server;
  std::future<Answer> installed = start_held_install(server);
  // Once a file has been asked for, the install holds its instance, and the launches below meet it
  // midway.
  ASSERT_TRUE(server.wait_for_file_requests(1));

  // Before the first install has written the version document, and once it is there.
  for (bool document : {false, true}) {
    SCOPED_TRACE(document);
    // Puts a launchable version in the folder. The refusal must then come from the running
    // install, since the missing document no longer explains it.
    if (document) install("Survival", modern_document());
    Answer refused = call("launch_profile", request("Survival"));
    ASSERT_FALSE(refused.ok);
    EXPECT_NE(refused.text.find("устанавливается"), std::string::npos) << refused.text;
  }
  EXPECT_TRUE(running_flags().empty());

  server.release_files();
  ASSERT_EQ(installed.wait_for(20s), std::future_status::ready);
  Answer answer = installed.get();
  ASSERT_TRUE(answer.ok) << answer.text;
  // The same request works once the install has ended, so the instance is given free again.
  ASSERT_EQ(call("launch_profile", request("Survival")), Answer::null());
  ASSERT_TRUE(eventually([&] { return game_over(); }));
}

TEST_F(LaunchCommand, FilesAnInstallIsWritingAreNotDeletedUnderIt) {
  flows::testing::StandInService server;
  std::future<Answer> installed = start_held_install(server);
  ASSERT_TRUE(server.wait_for_file_requests(1));

  const json delete_args = {{"profile", {{"name", "Survival"}}},
                            {"gameDirectory", game_dir().string()}};
  // The delete is tried while the only download is held, so a delete that went ahead would remove
  // the folder from under it.
  Answer refused = call("delete_profile_files", delete_args);
  ASSERT_FALSE(refused.ok);
  EXPECT_NE(refused.text.find("идёт установка"), std::string::npos) << refused.text;

  server.release_files();
  ASSERT_EQ(installed.wait_for(20s), std::future_status::ready);
  Answer answer = installed.get();
  ASSERT_TRUE(answer.ok) << answer.text;
  const fs::path instance = game::version_dir_in_root(game_dir(), game::ProfileFields{"Survival"});
  // Present after the refused delete, so the install was not disturbed.
  EXPECT_TRUE(fs::exists(instance / "mods" / "a.jar"));

  // Repeats the same arguments, so only the end of the install accounts for the different answer.
  ASSERT_EQ(call("delete_profile_files", delete_args), Answer::null());
  EXPECT_FALSE(fs::exists(instance));
}

TEST_F(LaunchCommand, StopGameEndsALongRunningGame) {
  install("Creative", modern_document({"--wait"}));
  ASSERT_EQ(call("launch_profile", request("Creative")), Answer::null());
  // READY is printed after the other output, so the game is certainly running when the window and
  // the flags are checked.
  ASSERT_TRUE(eventually([&] { return !lines_with("[game] READY").empty(); }));
  EXPECT_FALSE(main_visible());
  EXPECT_TRUE(state().game_running->load());
  EXPECT_TRUE(*state().game_process->lock());

  EXPECT_EQ(call("stop_game"), Answer::null());
  // The game would sleep for 60 s and the wait gives up after 20 s, so reaching the end in time
  // means it was stopped.
  ASSERT_TRUE(eventually([&] { return game_over(); }));
  ASSERT_EQ(exit_lines().size(), 1u);
  // The exit line names signal 9 and not an exit code, because the process was killed before it
  // could reach its own exit with status 3.
  EXPECT_NE(exit_lines()[0].find("сигнал 9"), std::string::npos) << exit_lines()[0];
  EXPECT_EQ(running_flags(), (std::vector<std::string>{"true", "false"}));
  EXPECT_FALSE(state().game_running->load());
}

TEST_F(LaunchCommand, ALegacyDocumentStartsWithItsClassPathAndWholeValues) {
  // The old form has one string of arguments. It has to be split at its spaces before the
  // placeholders are filled in, or "Game Folder" would fall apart into two arguments.
  const fs::path version_dir =
      install("Classic", {{"id", "1.7.10"},
                          {"mainClass", "Main"},
                          {"assets", "1.7.10"},
                          {"minecraftArguments",
                           "--username ${auth_player_name} --gameDir ${game_directory} "
                           "--assetsDir ${assets_root}"}});
  ASSERT_EQ(call("launch_profile", request("Classic")), Answer::null());
  ASSERT_TRUE(eventually([&] { return game_over(); }));

  // The game folder has a space in its path and stays one argument.
  const fs::path instance = game::version_dir_in_alt_root(game_dir(), {"Classic"});
  // This document has no --accessToken, so the launcher adds it, after --uuid. In the modern
  // document the option is already there and is not added twice.
  EXPECT_EQ(lines_with("[game] ARG:"),
            (std::vector<std::string>{"--username", "Steve", "--gameDir", instance.string(),
                                      "--assetsDir", (version_dir / "assets").string(), "--uuid",
                                      kPlayerUuid, "--accessToken", "***", "--userType", "Mojang",
                                      "--clientId", "clientId", "--xuid", "xuid"}));
  EXPECT_EQ(lines_with("[game] CP:"),
            std::vector<std::string>{(version_dir / "versions/1.7.10/1.7.10.jar").string()});
  // The older game versions get the legacy runtime.
  EXPECT_TRUE(fs::exists(game_dir() / "runtime/java-legacy/bin/java"));
}

TEST_F(LaunchCommand, ASignInRetriedOnceThenAProfileThatIsNotInstalled) {
  // One refusal and then a success show the retry; the missing profile then ends the launch at its
  // first step after the sign-in.
  refuse_next(1);
  Answer answer = call("launch_profile", request("Nowhere"));
  ASSERT_FALSE(answer.ok);
  const fs::path version_dir = game::version_dir_in_root(game_dir(), {"Nowhere"});
  EXPECT_NE(answer.text.find(version_dir.string()), std::string::npos) << answer.text;
  EXPECT_EQ(signins().size(), 2u);
  // Each attempt reports 6 and a refused one is followed by 8, so the run is 6, 8, 6; then 14
  // marks the success and "launch 22" the look for the version.
  EXPECT_EQ(progress(),
            (std::vector<std::string>{"auth 6", "auth 8", "auth 6", "auth 14", "launch 22"}));
  // A launch that fails for want of files does not leave an empty game folder behind.
  EXPECT_FALSE(fs::exists(game_dir()));
  EXPECT_TRUE(running_flags().empty());
}

TEST_F(LaunchCommand, ThreeRefusedSignInsAnswerTheServicesMessage) {
  // Three refusals equal the number of attempts. "auth 8" appears only twice below, because
  // nothing follows the last attempt.
  refuse_next(3);
  Answer answer = call("launch_profile", request("Survival"));
  // The answer is the message from the service's JSON body, passed on without additions.
  EXPECT_EQ(answer, Answer::error("Неверный логин или пароль"));
  EXPECT_EQ(signins().size(), 3u);
  EXPECT_EQ(progress(),
            (std::vector<std::string>{"auth 6", "auth 8", "auth 6", "auth 8", "auth 6"}));
}

TEST_F(LaunchCommand, WithoutCredentialsNothingIsSent) {
  // A password of one space counts as missing. The session in the request still names "steve", but
  // that login is not used as a substitute.
  Answer answer = call("launch_profile", request("Survival", "", " "));
  EXPECT_EQ(answer, Answer::error(std::string(account::kNoCredentialsError)));
  EXPECT_TRUE(signins().empty());
  EXPECT_TRUE(devices().empty());
  EXPECT_TRUE(progress().empty());
}

}  // namespace
}  // namespace launcher::commands
