// Whole synchronisation runs over a temporary game directory, with the files served by
// a real HTTP server on 127.0.0.1 and installed by the launcher's own install step.
#include <gtest/gtest.h>

#include <atomic>
#include <map>

#include "flows/install_step.h"
#include "shell/headless_shell.h"
#include "support/local_http_server.h"
#include "support/temp_dir.h"
#include "sync/instance_lock.h"
#include "sync/optional_mods.h"
#include "sync/removal.h"

namespace launcher::sync {
namespace {

using flows::install_step_with_retries;

namespace fs = std::filesystem;
using launcher::testing::LocalHttpServer;
using launcher::testing::read_file;
using launcher::testing::sha256_hex;
using launcher::testing::TempDir;
using nlohmann::json;

class SyncRun : public ::testing::Test {
 protected:
  void SetUp() override {
    http.server().Get(R"(/files/(.+))",
                      [this](const httplib::Request& req, httplib::Response& res) {
                        ++requests;
                        const auto it = bodies.find(req.matches[1]);
                        if (it == bodies.end()) {
                          res.status = 404;
                          return;
                        }
                        res.set_content(it->second, "application/octet-stream");
                      });
    http.start();
  }

  // A manifest entry for `path` whose content is served at /files/<name>.
  json entry(const std::string& path, const std::string& name, const std::string& content) {
    bodies[name] = content;
    return json{{"path", path},
                {"url", http.url("/files/" + name)},
                {"sha256", sha256_hex(content)},
                {"size", content.size()}};
  }

  struct RunResult {
    Status status;
    std::vector<InstallOutcome> outcomes;
  };

  // The engine's steps in the install flow's order.
  RunResult run(const std::vector<json>& manifest, const json& manifest_settings,
                const std::vector<json>& build, const std::vector<AssemblyEntry>& mods,
                const std::vector<std::string>& selection) {
    RunResult r;
    r.status = [&]() -> Status {
      LAUNCHER_TRY_ASSIGN(InstanceLock lock, lock_instance_folders({version, instance}));
      const fs::path state_path = sync_state_path(version);
      const SyncState previous = load_sync_state(state_path, log);
      SyncIndex index = index_sync_state(previous);
      PlanMap plan;
      std::vector<NamedGroup> groups;

      const json section = {{"files", manifest}, {"settings", manifest_settings}};
      LAUNCHER_TRY_ASSIGN(FileGroup base, compile_group(read_group_settings(section, false, {})));
      groups.push_back(NamedGroup{"base-assembly", std::move(base), std::nullopt, Scope::Assembly});
      LAUNCHER_TRY(sync_instance_files(plan, {}, version, manifest, std::nullopt, groups.back(),
                                       index, std::nullopt, log));
      if (!build.empty()) {
        LAUNCHER_TRY_ASSIGN(FileGroup g,
                            compile_group(read_group_settings(json::object(), false, {})));
        groups.push_back(NamedGroup{"server-build", std::move(g), std::nullopt, Scope::Game});
        LAUNCHER_TRY(sync_instance_files(plan, {}, instance, build, std::nullopt, groups.back(),
                                         index, std::nullopt, log));
      }
      LAUNCHER_TRY_ASSIGN(NamedGroup optional, default_optional_mods_group());
      groups.push_back(std::move(optional));
      const auto chosen = filter_selected_assemblies(mods, selected_mod_set(selection));
      LAUNCHER_TRY(plan_optional_mod_files(plan, instance, chosen, index, log));

      OrderedPlan ordered = take_ordered_plan(std::move(plan));
      LAUNCHER_TRY_ASSIGN(RetentionMatcher matcher, build_retention_matcher(groups));
      LAUNCHER_TRY_ASSIGN(RemovedSet cleared,
                          remove_blocking_records(index, ordered.pending, version, instance, log));
      for (const PlannedFile& f : ordered.files) {
        LAUNCHER_TRY_ASSIGN(
            InstallOutcome o,
            install_step_with_retries(f, launcher.handle(), *launcher.state()->client, 32));
        r.outcomes.push_back(std::move(o));
      }
      LAUNCHER_TRY_ASSIGN(RemovedSet removed,
                          apply_assembly(index, ordered.pending, matcher, version, instance, log));
      removed.insert(cleared.begin(), cleared.end());
      const SyncState next = build_sync_state(index, r.outcomes, removed, "1", std::nullopt,
                                              selection, std::chrono::system_clock::now());
      return save_sync_state(state_path, next);
    }();
    return r;
  }

  // Every file under the temporary root, relative to it, but the instance's lock files.
  std::set<std::string> all_files() const {
    const std::set<fs::path> locks = {folder_lock_path(version), folder_lock_path(instance)};
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root.path()))
      if (!e.is_directory() && locks.count(e.path()) == 0)
        out.insert(fs::relative(e.path(), root.path()).generic_string());
    return out;
  }

  shell::testing::HeadlessShell launcher;
  LocalHttpServer http;
  std::map<std::string, std::string> bodies;
  std::atomic<int> requests{0};
  TempDir root;
  fs::path version = root / "game/versions/common/s1";
  fs::path instance = root / "game/instances/common/s1";
  LogSink log;
};

TEST_F(SyncRun, HostileManifestWritesNothing) {
  const char* hostile[] = {"../../escape.txt",     "mods/../../../escape.txt",
                           "..\\..\\escape.txt",   "C:\\Windows\\escape.dll",
                           "C:escape.dll",         "\\\\?\\C:\\escape.dll",
                           "mods\\..\\..\\escape", "mods/CON",
                           "mods/aux.txt",         "mods/escape.jar."};
  for (const char* path : hostile) {
    const std::vector<json> manifest = {entry("mods/good.jar", "good", "good"),
                                        entry(path, "evil", "evil")};
    const std::vector<json> build = {entry(path, "evil2", "evil")};
    requests = 0;
    RunResult r = run(manifest, json::object(), {}, {}, {});
    EXPECT_FALSE(r.status.ok()) << path;
    r = run({entry("mods/good.jar", "good", "good")}, json::object(), build, {}, {});
    EXPECT_FALSE(r.status.ok()) << path;
    AssemblyEntry mod;
    mod.id = "evil";
    mod.files.push_back(AssemblyFile{path, http.url("/files/evil"), {}, {}, {}, {}, {}, {}});
    r = run({entry("mods/good.jar", "good", "good")}, json::object(), {}, {mod}, {"evil"});
    EXPECT_FALSE(r.status.ok()) << path;
    EXPECT_EQ(requests, 0) << path;
    EXPECT_TRUE(all_files().empty()) << path << " left " << *all_files().begin();
  }
}

TEST_F(SyncRun, OddButHarmlessPathsLandInsideTheirFolder) {
  const std::vector<json> manifest = {entry("\\libraries\\a.jar", "a", "A"),
                                      entry("//libraries//b.jar", "b", "B"),
                                      entry(" ./libraries/./c.jar ", "c", "C")};
  RunResult r = run(manifest, json::object(), {entry("/config\\x.cfg", "x", "X")}, {}, {});
  ASSERT_TRUE(r.status.ok()) << r.status.error().full_text();
  EXPECT_EQ(all_files(), (std::set<std::string>{
                             "game/instances/common/s1/config/x.cfg",
                             "game/versions/common/s1/launcher-sync-state.json",
                             "game/versions/common/s1/libraries/a.jar",
                             "game/versions/common/s1/libraries/b.jar",
                             "game/versions/common/s1/libraries/c.jar",
                         }));
}

TEST_F(SyncRun, UnchangedReinstallReadsNothingAndStaleFilesGo) {
  AssemblyEntry shaders;
  shaders.id = "Shaders";
  bodies["shader"] = "S";
  shaders.files.push_back(
      AssemblyFile{"pack.zip", http.url("/files/shader"), sha256_hex("S"), 1, {}, {}, {}, {}});
  const std::vector<json> manifest = {entry("libraries/a/a.jar", "a", "A"),
                                      entry("libraries/b/b.jar", "b", "B")};
  RunResult first = run(manifest, json::object(), {}, {shaders}, {"shaders"});
  ASSERT_TRUE(first.status.ok()) << first.status.error().full_text();
  EXPECT_EQ(requests, 3);

  requests = 0;
  RunResult again = run(manifest, json::object(), {}, {shaders}, {"shaders"});
  ASSERT_TRUE(again.status.ok());
  EXPECT_EQ(requests, 0);
  ASSERT_EQ(again.outcomes.size(), 3u);
  for (const auto& o : again.outcomes) {
    EXPECT_EQ(o.kind, OutcomeKind::Unchanged);
    EXPECT_TRUE(o.from_record) << o.planned_file.relative_path;
  }

  // Drop b.jar from the manifest and switch the shaders off.
  RunResult third = run({manifest[0]}, json::object(), {}, {shaders}, {});
  ASSERT_TRUE(third.status.ok());
  EXPECT_FALSE(fs::exists(version / "libraries/b"));
  EXPECT_FALSE(fs::exists(instance / "mods/pack.zip"));
  EXPECT_TRUE(fs::exists(version / "libraries/a/a.jar"));
  const SyncState state = load_sync_state(sync_state_path(version), {});
  ASSERT_EQ(state.files.size(), 1u);
  EXPECT_EQ(state.files[0].normalized_path, "libraries/a/a.jar");
  EXPECT_TRUE(state.selected_mods.empty());
}

TEST_F(SyncRun, ConcurrentInstallOfTheSameInstanceIsRefused) {
  auto held = lock_instance_folders({instance});
  ASSERT_TRUE(held.ok());
  RunResult r = run({entry("libraries/a.jar", "a", "A")}, json::object(), {}, {}, {});
  ASSERT_FALSE(r.status.ok());
  EXPECT_NE(r.status.error().message().find("уже идёт"), std::string::npos);
  EXPECT_TRUE(all_files().empty());
}

}  // namespace
}  // namespace launcher::sync
