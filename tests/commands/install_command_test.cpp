// The install through the real command handler, against the server's documents and files
// served on 127.0.0.1, into a temporary game directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <map>
#include <set>

#include "commands/launcher_fixture.h"
#include "flows/aux_jar.h"
#include "flows/auxiliary_jars.h"
#include "flows/flow_fixture.h"
#include "flows/stand_in_service.h"
#include "game/version_folders.h"
#include "records/profile_lists.h"
#include "shell/state.h"
#include "support/silent_server.h"
#include "sync/side_files.h"
#include "sync/sync_state.h"

namespace launcher::commands {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using flows::testing::progress_messages_with;
using flows::testing::progress_payloads;
using launcher::testing::read_file;
using launcher::testing::sha256_hex;
using launcher::testing::TempDir;
using nlohmann::json;

// The served body and the exported digest are both computed from this text, so the two agree
// unless a test changes one of them.
constexpr const char* kJar = "auxiliary jar bytes";

// Each test gets its own service, game directory and launcher, with a complete server already
// published. A test that needs another server edits the documents and publishes them again before
// it calls install().
class InstallCommand : public ::testing::Test {
 protected:
  // The variables are process-wide and are set before the launcher exists. The digest is still
  // looked up at install time: a test below changes it after construction and the next install
  // follows the new value.
  InstallCommand() {
    ::setenv(std::string(flows::kAuxJarUrlVariable).c_str(), service.url("/aux.jar").c_str(), 1);
    ::setenv(std::string(flows::kAuxJarSha256Variable).c_str(), sha256_hex(kJar).c_str(), 1);
    service.set_jar(kJar);
    launcher = std::make_unique<testing::HeadlessLauncher>();
    // The launcher already holds its endpoints by now, so the assembly address is replaced in its
    // state rather than through the environment.
    launcher->state()->endpoints.assemblies_url = service.url("/assemblies");
    publish_server();
  }
  // Clears the variables so that the next test in the same process does not inherit an address
  // whose server has gone.
  ~InstallCommand() override {
    ::unsetenv(std::string(flows::kAuxJarUrlVariable).c_str());
    ::unsetenv(std::string(flows::kAuxJarSha256Variable).c_str());
  }

  // A manifest naming a version document with a game jar and a library, a build document
  // with a mod and an install-once file, and two optional mods of which one is chosen.
  void publish_server() {
    // The digests and sizes in the version document are taken from these strings, and the same
    // strings are served further down. Changing only one side would make the install fail its
    // check.
    const std::string lib = "library bytes", client = "client jar bytes";
    const json version = {
        {"id", "1.20.1"},
        {"downloads",
         {{"client",
           {{"url", service.url("/files/client.jar")},
            {"sha256", sha256_hex(client)},
            {"size", client.size()}}}}},
        {"libraries", json::array({{{"name", "org.example:lib:1.0"},
                                    {"downloads",
                                     {{"artifact",
                                       {{"path", "org/example/lib/1.0/lib-1.0.jar"},
                                        {"url", service.url("/files/lib.jar")},
                                        {"sha256", sha256_hex(lib)},
                                        {"size", lib.size()}}}}}}})}};
    // The names must match the last part of the /files/ addresses in the version document above.
    service.serve_file("client.jar", client);
    service.serve_file("lib.jar", lib);
    // The order matters: later tests replace entry 0 to change the version document and entry 1 to
    // change config/base.cfg. An edit here reaches the launcher only after another set_manifest.
    manifest_files = {
        service.file_entry("versions/1.20.1/1.20.1.json", "1.20.1.json", version.dump()),
        service.file_entry("config/base.cfg", "base.cfg", "base settings")};
    service.set_manifest({{"version", "1.0"}, {"sync", {{"files", manifest_files}}}});
    // The build's files go to the instance folder, not to the version folder that the manifest
    // fills, so its options.txt is looked for under instance_dir().
    service.set_build(
        {{"meta", {{"version", "b7"}}},
         {"sync",
          {{"files", json::array({service.file_entry("builds/s1/mods/server-mod.jar",
                                                     "server-mod.jar", "server mod"),
                                  service.file_entry("options.txt", "options.txt", "defaults")})},
           {"settings", {{"installOnce", json::array({"options.txt"})}}}}}});
    service.serve_file("alpha.jar", "alpha mod");
    service.serve_file("beta.jar", "beta mod");
    // The two entries differ in form on purpose. Alpha has a digest but no path, and lands in
    // mods/alpha.jar by the name in its address; beta has a path but no digest.
    service.set_assemblies(json::array(
        {{{"id", "Alpha"},
          {"title", "Alpha"},
          {"files", json::array({{{"url", service.url("/files/alpha.jar")},
                                  {"sha256", sha256_hex("alpha mod")}}})}},
         {{"id", "beta"},
          {"title", "Beta"},
          {"files",
           json::array({{{"path", "beta.jar"}, {"url", service.url("/files/beta.jar")}}})}}}));
    // The spaces and the small letter test the matching: " alpha " has to select the entry whose
    // id is "Alpha". The assertion needs a function returning void, so it could not stand in the
    // constructor itself; if it fails, it leaves only this function.
    ASSERT_TRUE(write_profile_list(profile_record(), {" alpha "}).ok());
  }

  // The name must stay equal to the one in version_dir() and instance_dir(), because the folders
  // are derived from it.
  json profile() const {
    return {{"name", "Test Server"},
            {"serverName", "test"},
            {"manifestUrl", service.url("/manifest.json")},
            {"buildUrl", service.build_url()}};
  }
  // Dereferenced unchecked, so profile() must remain a document that ServerProfile can be read
  // from.
  ServerProfile profile_record() const { return *from_json_value<ServerProfile>(profile()); }
  // Builds a new value on each call, so a test can change its own copy without affecting later
  // installs.
  json arguments() const {
    return {{"profile", profile()}, {"gameDirectory", game.path().string()}};
  }

  // Waits for the answer. A test that has to act while an install is running uses backend().invoke
  // with a callback instead.
  desktop::Answer install() { return launcher->call("install_profile", arguments()); }

  // Holds what the manifest and the version document list: settings, game jar, libraries, and the
  // recorded sync state.
  fs::path version_dir() const {
    return game::version_dir_in_root(game.path(), game::ProfileFields{"Test Server"});
  }
  // Holds what the build document lists and the chosen optional mods.
  fs::path instance_dir() const {
    return game::version_dir_in_alt_root(game.path(), game::ProfileFields{"Test Server"});
  }
  // Reads the record from disk each time, so it shows what the last install saved and not what the
  // launcher has in memory.
  SyncState state() const {
    return sync::load_sync_state(sync::sync_state_path(version_dir()), nullptr);
  }

  // Members are destroyed in reverse order, so the launcher goes before the directory it writes to
  // and the service it talks to.
  flows::testing::StandInService service;
  TempDir game;
  std::unique_ptr<testing::HeadlessLauncher> launcher;
  json manifest_files;
};

// The first install is checked layer by layer; the second is judged by the service's request
// counters, which keep adding up over both.
TEST_F(InstallCommand, InstallsEveryLayerThenASecondInstallDownloadsNothing) {
  desktop::Answer answer = install();
  ASSERT_TRUE(answer.ok) << answer.text;
  const json final_event = json::parse(answer.text);
  EXPECT_EQ(final_event["stage"], "ready");
  EXPECT_EQ(final_event["percent"], 100);

  // Progress: 3 first, never backwards, every step's mark on the way, "ready" at 100 last.
  const auto payloads = progress_payloads(launcher->backend());
  ASSERT_FALSE(payloads.empty());
  std::vector<int> percents;
  for (const auto& p : payloads) percents.push_back(p["percent"]);
  // Steps between the marks may come and go, so the test fixes the first value, the order and the
  // listed marks, but not the whole sequence.
  EXPECT_EQ(percents.front(), 3);
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  for (int mark : {12, 16, 24, 32, 94, 95, 97})
    EXPECT_NE(std::find(percents.begin(), percents.end(), mark), percents.end()) << mark;
  // The answer to the command and the last progress event carry the same JSON, so a window may
  // rely on either.
  EXPECT_EQ(payloads.back(), final_event);
  // The bound is written as i + 1 < size to leave out the final "ready" event without subtracting
  // from an unsigned size.
  for (std::size_t i = 0; i + 1 < payloads.size(); ++i) EXPECT_EQ(payloads[i]["stage"], "install");

  EXPECT_EQ(read_file(version_dir() / "config/base.cfg"), "base settings");
  EXPECT_EQ(read_file(version_dir() / "versions/1.20.1/1.20.1.jar"), "client jar bytes");
  EXPECT_EQ(read_file(version_dir() / "libraries/org/example/lib/1.0/lib-1.0.jar"),
            "library bytes");
  EXPECT_TRUE(fs::exists(version_dir() / "versions/1.20.1/1.20.1.json"));
  EXPECT_EQ(read_file(instance_dir() / "mods/server-mod.jar"), "server mod");
  EXPECT_EQ(read_file(instance_dir() / "options.txt"), "defaults");
  EXPECT_EQ(read_file(instance_dir() / "mods/alpha.jar"), "alpha mod");
  // Beta is published but not chosen, so being listed is not enough to be installed.
  EXPECT_FALSE(fs::exists(instance_dir() / "mods/beta.jar"));
  EXPECT_EQ(read_file(game.path() / flows::kAuxJarFolderName / flows::kAuxJarFileName), kJar);

  const SyncState recorded = state();
  // Two files come from the manifest (version document, base.cfg), two from the version document
  // (game jar, library), two from the build (server-mod.jar, options.txt) and one is the chosen
  // alpha.jar: 2 + 2 + 2 + 1 = 7. The auxiliary jar is not part of the record.
  EXPECT_EQ(recorded.files.size(), 7u);
  EXPECT_EQ(recorded.manifest_version, "1.0");
  EXPECT_EQ(recorded.build_version, "b7");
  // The selection is stored trimmed and in lower case: " alpha " in the profile list and "Alpha"
  // in the assembly list both end up as "alpha".
  EXPECT_EQ(recorded.selected_mods, std::vector<std::string>{"alpha"});

  // Files fetched, apart from the version document, which every install reads.
  auto downloads = [&] { return service.file_requests() - service.requests("/files/1.20.1.json"); };
  launcher->backend().clear_events();
  // The counter is cumulative, so the value before the second install is kept and must be the same
  // after it.
  const int fetched = downloads();
  desktop::Answer again = install();
  ASSERT_TRUE(again.ok) << again.text;
  EXPECT_EQ(downloads(), fetched);
  EXPECT_NE(json::parse(again.text)["status"].get<std::string>().find("скачано 0,"),
            std::string::npos)
      << again.text;
  // One request over both installs: the jar already on disk matched its digest the second time.
  EXPECT_EQ(service.requests("/aux.jar"), 1);
}

// The install before the failure gives the record something to lose. The saved file is then
// compared byte for byte, so even a changed manifest version would show.
TEST_F(InstallCommand, AFileThatKeepsFailingFailsTheInstallAndKeepsTheRecordedState) {
  ASSERT_TRUE(install().ok);
  const std::string recorded = read_file(sync::sync_state_path(version_dir()));
  manifest_files.push_back(service.file_entry("config/new.cfg", "new.cfg", "new"));
  service.set_manifest({{"version", "1.1"}, {"sync", {{"files", manifest_files}}}});
  // Three failures use up exactly the three attempts the launcher makes; with two, the third
  // attempt would succeed and the install would pass.
  service.fail_next("new.cfg", 3, 500);

  desktop::Answer answer = install();
  ASSERT_FALSE(answer.ok);
  EXPECT_NE(answer.text.find("config/new.cfg"), std::string::npos) << answer.text;
  EXPECT_NE(answer.text.find("500"), std::string::npos) << answer.text;
  EXPECT_EQ(service.requests("/files/new.cfg"), 3);
  // Three attempts have two gaps between them, and each gap is reported once: 3 - 1 = 2 messages
  // naming the file.
  EXPECT_EQ(progress_messages_with(launcher->backend(), "config/new.cfg").size(), 2u);
  EXPECT_EQ(read_file(sync::sync_state_path(version_dir())), recorded);
  EXPECT_FALSE(fs::exists(version_dir() / "config/new.cfg"));
}

TEST_F(InstallCommand, AnUnreachableAssemblyListLeavesTheOptionalModsAsTheyWere) {
  ASSERT_TRUE(install().ok);
  service.set_assemblies(nullptr);  // 404
  // With the selection emptied, a reachable list would leave alpha unwanted. Its survival below
  // therefore comes from the list being unavailable, not from the player's choice.
  ASSERT_TRUE(write_profile_list(profile_record(), {}).ok());
  desktop::Answer answer = install();
  ASSERT_TRUE(answer.ok) << answer.text;
  EXPECT_EQ(read_file(instance_dir() / "mods/alpha.jar"), "alpha mod");
  // The old selection is recorded again, so the record keeps matching the mod that is still on
  // disk.
  EXPECT_EQ(state().selected_mods, std::vector<std::string>{"alpha"});
}

// A service that accepts and never answers holds no install: the assembly list is given up
// and the install goes on; a silent manifest ends the install, naming it and the wait.
TEST_F(InstallCommand, SilentServicesEndTheirRequestsAtTheLimits) {
  launcher::testing::SilentServer silent;
  // The client is replaced by one with limits of a few seconds, so the test can see them expire.
  // The one-second silence limit is the "1 с" in the message expected below.
  launcher->state()->client = *platform::HttpClient::create(
      {std::string(shell::kUserAgent), 10, platform::HttpLimits{1s, 1s, 5s}});
  launcher->state()->endpoints.assemblies_url = silent.url("/assemblies");
  auto started = std::chrono::steady_clock::now();
  desktop::Answer answer = install();
  ASSERT_TRUE(answer.ok) << answer.text;
  // The bound leaves room for the whole install on top of the one-second wait for the list.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 8s);
  // One connection means the silent list was given up after a single try and not asked again.
  EXPECT_EQ(silent.accepted(), 1);

  json args = arguments();
  // Only this copy of the arguments points at the silent server. The assembly list stays silent
  // too, so the second time limit has to allow for both.
  args["profile"]["manifestUrl"] = silent.url("/manifest.json");
  started = std::chrono::steady_clock::now();
  answer = launcher->call("install_profile", args);
  EXPECT_EQ(answer, desktop::Answer::error("Сервер не ответил: " + silent.url("/manifest.json") +
                                           ": сервер не присылал данных 1 с"));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 12s);
}

TEST_F(InstallCommand, ASecondInstallOfTheSameInstanceIsRefusedWhileTheFirstRuns) {
  // Holding the files keeps the first install in its download stage for as long as the test needs.
  service.hold_files();
  std::promise<desktop::Answer> first;
  launcher->backend().invoke("main", "install_profile", arguments(),
                             [&](desktop::Answer a) { first.set_value(std::move(a)); });
  // A file request shows that the first install has read its documents and is working on the
  // instance. Without this wait the second call might come first and be the one that runs.
  ASSERT_TRUE(service.wait_for_file_requests(1));

  desktop::Answer second = install();
  EXPECT_FALSE(second.ok);
  EXPECT_FALSE(second.text.empty());
  EXPECT_EQ(service.requests("/manifest.json"), 1);  // refused before any request

  // The first install cannot finish until its files are released, so this has to come before the
  // wait for its answer.
  service.release_files();
  auto done = first.get_future();
  ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  desktop::Answer answer = done.get();
  EXPECT_TRUE(answer.ok) << answer.text;
}

// Published version documents give their files a SHA-1 and a size only: they are checked
// by it, recorded, and not fetched again while they are unchanged.
TEST_F(InstallCommand, VersionFilesAreCheckedBySha1AndRecorded) {
  const std::string client = "client by sha1", lib = "library by sha1", log = "<Configuration/>";
  // Serves the bytes and describes them with a SHA-1 and no SHA-256, so the check has only the
  // SHA-1 and the size to go by.
  auto by_sha1 = [&](const std::string& name, const std::string& bytes) {
    service.serve_file(name, bytes);
    return json{{"url", service.url("/files/" + name)},
                {"sha1", launcher::testing::sha1_hex(bytes)},
                {"size", bytes.size()}};
  };
  json artifact = by_sha1("lib.jar", lib);
  // A library is placed by this path under libraries/, whatever its download address looks like.
  artifact["path"] = "org/example/lib/1.0/lib-1.0.jar";
  json version = {
      {"id", "1.20.1"},
      {"downloads", {{"client", by_sha1("client.jar", client)}}},
      {"logging", {{"client", {{"file", by_sha1("client-1.12.xml", log)}}}}},
      {"libraries", {{{"name", "org.example:lib:1.0"}, {"downloads", {{"artifact", artifact}}}}}}};
  // The id becomes the file name under assets/log_configs.
  version["logging"]["client"]["file"]["id"] = "client-1.12.xml";
  // The version document changed, so its manifest entry is built anew; the old one would carry the
  // digest of the document from publish_server().
  manifest_files[0] =
      service.file_entry("versions/1.20.1/1.20.1.json", "1.20.1.json", version.dump());
  service.set_manifest({{"version", "1.0"}, {"sync", {{"files", manifest_files}}}});

  ASSERT_TRUE(install().ok);
  EXPECT_EQ(read_file(version_dir() / "versions/1.20.1/1.20.1.jar"), client);
  EXPECT_EQ(read_file(version_dir() / "libraries/org/example/lib/1.0/lib-1.0.jar"), lib);
  EXPECT_EQ(read_file(version_dir() / "assets/log_configs/client-1.12.xml"), log);
  const SyncState recorded = state();
  std::map<std::string, std::optional<std::string>> sha1s;
  for (const SyncFileEntry& e : recorded.files) sha1s[e.normalized_path] = e.sha1;
  EXPECT_EQ(sha1s["libraries/org/example/lib/1.0/lib-1.0.jar"], launcher::testing::sha1_hex(lib));
  // The manifest's own files have no SHA-1 in the record, so a reader of it must accept an entry
  // without one.
  EXPECT_EQ(sha1s["config/base.cfg"], std::nullopt);

  // Unchanged: nothing fetched again.
  ASSERT_TRUE(install().ok);
  // Counted over both installs, so one request each means the second accepted the files by their
  // recorded state.
  for (const char* name : {"/files/client.jar", "/files/lib.jar", "/files/client-1.12.xml"})
    EXPECT_EQ(service.requests(name), 1) << name;

  // A body that does not match its SHA-1 fails the install and is not put in place.
  json bad = by_sha1("other.jar", "the published bytes");
  bad["path"] = "org/example/other/1.0/other-1.0.jar";
  // Replaces the body but not the description: the document still promises 19 bytes and their
  // SHA-1, while the host now sends 14 others. The error is expected to name the SHA-1 although
  // the size differs as well.
  service.serve_file("other.jar", "something else");
  version["libraries"].push_back(
      {{"name", "org.example:other:1.0"}, {"downloads", {{"artifact", bad}}}});
  manifest_files[0] =
      service.file_entry("versions/1.20.1/1.20.1.json", "1.20.1.json", version.dump());
  service.set_manifest({{"version", "1.1"}, {"sync", {{"files", manifest_files}}}});
  desktop::Answer refused = install();
  ASSERT_FALSE(refused.ok);
  EXPECT_NE(refused.text.find("other-1.0.jar"), std::string::npos) << refused.text;
  EXPECT_FALSE(fs::exists(version_dir() / "libraries/org/example/other/1.0/other-1.0.jar"));
  EXPECT_NE(refused.text.find("SHA-1"), std::string::npos) << refused.text;
}

// A document may list a file under the name another file's side file once had; the two
// downloads must not meet, however they interleave.
TEST_F(InstallCommand, AFileNamedLikeASideFileDoesNotMeetTheOther) {
  // Large enough to be sent in two parts, with the pause in the middle.
  const std::string jar(64 * 1024, 'j');
  const std::string neighbour = "neighbour bytes";
  const fs::path neighbour_path = version_dir() / "mods/x.jar.launcher-part";
  // x.jar's second half comes only once its neighbour is complete on disk.
  service.serve_file_paused("x.jar", jar, [&] { return read_file(neighbour_path) == neighbour; });
  // Written by hand because file_entry would serve the body itself, and here the body must be the
  // paused one.
  manifest_files.push_back({{"path", "mods/x.jar"},
                            {"url", service.url("/files/x.jar")},
                            {"sha256", sha256_hex(jar)},
                            {"size", jar.size()}});
  manifest_files.push_back(
      service.file_entry("mods/x.jar.launcher-part", "neighbour.bin", neighbour));
  service.set_manifest({{"version", "1.0"}, {"sync", {{"files", manifest_files}}}});

  desktop::Answer answer = install();
  ASSERT_TRUE(answer.ok) << answer.text;
  // Compared inside EXPECT_TRUE so that a failure does not print 64 KiB twice.
  EXPECT_TRUE(read_file(version_dir() / "mods/x.jar") == jar) << "x.jar holds other bytes";
  EXPECT_EQ(read_file(neighbour_path), neighbour);
  // The neighbour is in this folder and is not counted, so side files now have names other than
  // the plain ".launcher-part" suffix.
  EXPECT_TRUE(sync::testing::side_files_in(version_dir() / "mods").empty());
}

// A link planted where a side file was once named is never written through, not even
// by a download whose bytes then fail their check.
TEST_F(InstallCommand, ALinkPlantedAsASideFileIsNotWrittenThrough) {
  ASSERT_TRUE(install().ok);
  // Outside the version folder, so a write through the link would reach a file the install has no
  // business with.
  const fs::path outside = game.path() / "outside.txt";
  launcher::testing::write_file(outside, "untouched");
  fs::create_symlink(outside, version_dir() / "config/base.cfg.launcher-part");
  // The manifest now wants other bytes than the host serves.
  manifest_files[1]["sha256"] = sha256_hex("base settings v2");
  service.serve_file("base.cfg", "tampered");
  service.set_manifest({{"version", "1.1"}, {"sync", {{"files", manifest_files}}}});

  desktop::Answer answer = install();
  ASSERT_FALSE(answer.ok);
  EXPECT_NE(answer.text.find("config/base.cfg"), std::string::npos) << answer.text;
  EXPECT_EQ(read_file(outside), "untouched");
  // The old contents stay, since a download replaces the file only after it has passed its check.
  EXPECT_EQ(read_file(version_dir() / "config/base.cfg"), "base settings");
  EXPECT_TRUE(sync::testing::side_files_in(version_dir() / "config").empty());
}

// A server that turns a file into a folder, and back, leaves nothing in the way of the
// next install; what the player keeps beside it stays, and so does a folder of the
// player's where a file is now wanted.
TEST_F(InstallCommand, AFileThatBecomesAFolderAndBackInstallsEachTime) {
  ASSERT_TRUE(install().ok);
  launcher::testing::write_file(version_dir() / "config/player.txt", "mine");
  auto publish = [&](std::vector<json> files) {
    service.set_manifest({{"version", "1.0"}, {"sync", {{"files", std::move(files)}}}});
  };
  // Reads the saved record again on each call, so it follows every install without being
  // refreshed.
  auto recorded_paths = [&] {
    std::set<std::string> paths;
    for (const SyncFileEntry& e : state().files) paths.insert(e.normalized_path);
    return paths;
  };

  std::vector<json> as_folder = manifest_files;
  // The path uses base.cfg as a folder, so the installed file of that name has to go before
  // part.cfg can be written.
  as_folder[1] = service.file_entry("config/base.cfg/part.cfg", "part.cfg", "part");
  publish(as_folder);
  desktop::Answer answer = install();
  ASSERT_TRUE(answer.ok) << answer.text;
  EXPECT_EQ(read_file(version_dir() / "config/base.cfg/part.cfg"), "part");
  EXPECT_EQ(recorded_paths().count("config/base.cfg"), 0u);

  // The way back: part.cfg must be removed and its emptied folder with it, or base.cfg has no
  // place to go.
  publish(manifest_files);
  answer = install();
  ASSERT_TRUE(answer.ok) << answer.text;
  EXPECT_EQ(read_file(version_dir() / "config/base.cfg"), "base settings");
  EXPECT_EQ(recorded_paths().count("config/base.cfg/part.cfg"), 0u);
  EXPECT_EQ(recorded_paths().count("config/base.cfg"), 1u);
  EXPECT_EQ(read_file(version_dir() / "config/player.txt"), "mine");

  // This folder was made by the player and is in no record, so unlike the one above it must not be
  // cleared away, and the install fails instead.
  launcher::testing::write_file(version_dir() / "config/new.cfg/notes.txt", "my notes");
  std::vector<json> with_new = manifest_files;
  with_new.push_back(service.file_entry("config/new.cfg", "new.cfg", "new"));
  publish(with_new);
  answer = install();
  ASSERT_FALSE(answer.ok);
  EXPECT_NE(answer.text.find("config/new.cfg"), std::string::npos) << answer.text;
  EXPECT_NE(answer.text.find("лежит папка"), std::string::npos) << answer.text;
  EXPECT_EQ(read_file(version_dir() / "config/new.cfg/notes.txt"), "my notes");
}

// A record that names a folder (an older launcher's, or a hand-edited state) is dropped;
// the folder and what it holds stay.
TEST_F(InstallCommand, ARecordNamingAFolderIsDroppedAndTheFolderKept) {
  ASSERT_TRUE(install().ok);
  launcher::testing::write_file(version_dir() / "saves/world/level.dat", "world");
  // Takes a genuine record and adds one entry to it, so the other files stay known and only the
  // folder entry is unusual.
  SyncState recorded = state();
  SyncFileEntry folder;
  folder.scope = "assembly";
  folder.normalized_path = "saves";
  folder.source = "base-assembly";
  // No document lists "saves", so the entry looks like a file the server has dropped, which an
  // install would normally delete.
  recorded.files.push_back(folder);
  ASSERT_TRUE(sync::save_sync_state(sync::sync_state_path(version_dir()), recorded).ok());

  desktop::Answer answer = install();
  ASSERT_TRUE(answer.ok) << answer.text;
  EXPECT_EQ(read_file(version_dir() / "saves/world/level.dat"), "world");
  for (const SyncFileEntry& e : state().files) EXPECT_NE(e.normalized_path, "saves");
}

TEST_F(InstallCommand, AnAuxiliaryJarWithoutADigestFailsBeforeAnythingIsFetched) {
  ::setenv(std::string(flows::kAuxJarSha256Variable).c_str(), "", 1);
  desktop::Answer answer = install();
  ASSERT_FALSE(answer.ok);
  EXPECT_NE(answer.text.find("SHA-256"), std::string::npos) << answer.text;
  EXPECT_NE(answer.text.find(service.url("/aux.jar")), std::string::npos) << answer.text;
  // The counters and the absent folder show that the digest is checked before the first request
  // and the first write.
  EXPECT_EQ(service.requests("/manifest.json"), 0);
  EXPECT_EQ(service.file_requests(), 0);
  EXPECT_FALSE(fs::exists(version_dir()));
  std::vector<int> percents;
  for (const auto& p : progress_payloads(launcher->backend())) percents.push_back(p["percent"]);
  // Only the opening step was reported, so the failure comes before the next mark.
  EXPECT_EQ(percents, std::vector<int>{3});
}

TEST_F(InstallCommand, UnreadableArgumentsStartNoInstall) {
  // One case each for a profile of the wrong type, a missing directory and a directory of the
  // wrong type.
  const json cases[] = {
      {{"profile", 5}, {"gameDirectory", game.path().string()}},
      {{"profile", profile()}},
      {{"profile", profile()}, {"gameDirectory", 7}},
  };
  for (const json& args : cases) {
    SCOPED_TRACE(args.dump());
    desktop::Answer answer = launcher->call("install_profile", args);
    EXPECT_FALSE(answer.ok);
    EXPECT_NE(answer.text.find("invalid argument"), std::string::npos) << answer.text;
  }
  // Checked once after the loop, because the counter covers all the cases together.
  EXPECT_EQ(service.requests("/manifest.json"), 0);
}

}  // namespace
}  // namespace launcher::commands
