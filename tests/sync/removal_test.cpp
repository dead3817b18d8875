#include "sync/removal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/temp_dir.h"
#include "sync/install_file.h"
#include "sync/optional_mods.h"

namespace launcher::sync {
namespace {

namespace fs = std::filesystem;
using launcher::testing::TempDir;
using launcher::testing::write_file;

SyncFileEntry record(const char* scope, const char* path, const char* source,
                     SyncFileMode mode = SyncFileMode::Managed) {
  SyncFileEntry e;
  e.scope = scope;
  e.normalized_path = path;
  e.sha256 = "aa";
  e.size = 1;
  e.modified_unix_ms = 1;
  e.source = source;
  e.mode = mode;
  return e;
}

NamedGroup group(const char* name, Scope scope, GroupSettings s) {
  auto g = compile_group(s);
  EXPECT_TRUE(g.ok());
  return NamedGroup{name, std::move(g).value(), std::nullopt, scope};
}

struct Instance {
  TempDir dir;
  fs::path version = dir / "versions/s1";
  fs::path instance = dir / "instances/s1";
  SyncIndex index;
  std::vector<std::string> lines;

  void add(const SyncFileEntry& e, bool on_disk = true) {
    const Scope scope = *parse_scope_word(e.scope);
    index.emplace(PlanKey{scope, normalize_sync_path(e.normalized_path)}, e);
    if (on_disk) write_file((scope == Scope::Game ? instance : version) / e.normalized_path, "x");
  }
  Result<RemovedSet> apply(const std::vector<NamedGroup>& groups, const PendingSet& pending = {}) {
    auto matcher = build_retention_matcher(groups);
    EXPECT_TRUE(matcher.ok());
    return apply_assembly(index, pending, *matcher, version, instance,
                          [this](const std::string& l) { lines.push_back(l); });
  }
};

TEST(StaleRemoval, WhoStaysAndWhoGoes) {
  Instance t;
  GroupSettings build_settings;
  build_settings.preserve = {"mods/keep.jar"};
  auto mods = default_optional_mods_group();
  ASSERT_TRUE(mods.ok());
  const std::vector<NamedGroup> groups = {group("base-assembly", Scope::Assembly, {}),
                                          group("server-build", Scope::Game, build_settings),
                                          *mods};

  struct Case {
    SyncFileEntry entry;
    bool planned;
    bool removed_from_disk;
    bool dropped_from_state;
  };
  const Case cases[] = {
      {record("assembly", "libraries/a/b/old.jar", "base-assembly"), false, true, true},
      {record("assembly", "libraries/c/seed.jar", "base-assembly", SyncFileMode::Seed), false,
       false, false},
      {record("assembly", "still.jar", "base-assembly"), true, false, false},
      {record("game", "config/build.cfg", "server-build"), false, false, false},
      {record("game", "mods/any.jar", "server-build"), false, true, true},  // mods/ is claimed
      {record("game", "mods/off.jar", "optional-mod:Shaders"), false, true, true},
      {record("game", "mods/keep.jar", "optional-mod:Shaders"), false, false, false},
      {record("game", "mods/seed.jar", "optional-mod:x", SyncFileMode::Seed), false, false, false},
  };
  PendingSet pending;
  for (const Case& c : cases) {
    t.add(c.entry);
    if (c.planned)
      pending.insert(PlanKey{*parse_scope_word(c.entry.scope), c.entry.normalized_path});
  }
  auto removed = t.apply(groups, pending);
  ASSERT_TRUE(removed.ok()) << removed.error().full_text();
  for (const Case& c : cases) {
    const Scope scope = *parse_scope_word(c.entry.scope);
    const fs::path file = (scope == Scope::Game ? t.instance : t.version) / c.entry.normalized_path;
    EXPECT_EQ(!fs::exists(file), c.removed_from_disk) << c.entry.normalized_path;
    EXPECT_EQ(removed->count(PlanKey{scope, c.entry.normalized_path}) != 0, c.dropped_from_state)
        << c.entry.normalized_path;
  }
  // Empty folders are pruned up to, not including, the base folder.
  EXPECT_FALSE(fs::exists(t.version / "libraries/a"));
  EXPECT_TRUE(fs::exists(t.version / "libraries/c"));
  EXPECT_TRUE(fs::exists(t.version));
  EXPECT_TRUE(fs::exists(t.instance / "mods"));
}

TEST(StaleRemoval, WithoutTheOptionalModsGroupDeselectedModsStay) {
  Instance t;
  t.add(record("game", "mods/off.jar", "optional-mod:Shaders"));
  auto removed = t.apply({group("base-assembly", Scope::Assembly, {})});
  ASSERT_TRUE(removed.ok());
  EXPECT_TRUE(removed->empty());
  EXPECT_TRUE(fs::exists(t.instance / "mods/off.jar"));
}

// Not even a build group that claims the mods folder removes them while the list of
// optional mods could not be read.
TEST(StaleRemoval, WithoutTheOptionalModsGroupAClaimedModsFolderKeepsThem) {
  Instance t;
  GroupSettings build_settings;
  build_settings.managed = {"mods/**"};
  build_settings.claims_removal = true;
  t.add(record("game", "mods/off.jar", "optional-mod:Shaders"));
  t.add(record("game", "mods/old.jar", "server-build"));
  auto removed = t.apply({group("base-assembly", Scope::Assembly, {}),
                          group("server-build", Scope::Game, build_settings)});
  ASSERT_TRUE(removed.ok());
  EXPECT_TRUE(fs::exists(t.instance / "mods/off.jar"));
  EXPECT_FALSE(fs::exists(t.instance / "mods/old.jar"));
  EXPECT_EQ(removed->size(), 1u);
}

TEST(StaleRemoval, MissingAndHostileRecordsAreDroppedWithoutTouchingTheDisk) {
  Instance t;
  t.add(record("assembly", "gone.jar", "base-assembly"), false);
  // A tampered state pointing outside the version folder.
  write_file(t.dir / "versions/victim.txt", "precious");
  t.add(record("assembly", "../victim.txt", "base-assembly"), false);
  t.add(record("assembly", "C:/Windows/x.dll", "base-assembly"), false);
  auto removed = t.apply({group("base-assembly", Scope::Assembly, {})});
  ASSERT_TRUE(removed.ok());
  EXPECT_EQ(removed->size(), 3u);
  EXPECT_TRUE(fs::exists(t.dir / "versions/victim.txt"));
}

TEST(StaleRemoval, AFileThatCannotBeDeletedFails) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the super-user";
  Instance t;
  t.add(record("assembly", "mods/a.jar", "base-assembly"));
  fs::permissions(t.version / "mods", fs::perms::owner_read | fs::perms::owner_exec);
  auto removed = t.apply({group("base-assembly", Scope::Assembly, {})});
  fs::permissions(t.version / "mods", fs::perms::owner_all);
  ASSERT_FALSE(removed.ok());
  EXPECT_NE(removed.error().message().find("a.jar"), std::string::npos);
  EXPECT_TRUE(fs::exists(t.version / "mods/a.jar"));
}

// Records name files: a folder in a record's place holds what no record vouches for.
TEST(StaleRemoval, ARecordNamingAFolderIsDroppedAndTheFolderKept) {
  Instance t;
  t.add(record("assembly", "mods/a.jar", "base-assembly"), false);
  write_file(t.version / "mods/a.jar/inner", "x");
  auto removed = t.apply({group("base-assembly", Scope::Assembly, {})});
  ASSERT_TRUE(removed.ok()) << removed.error().full_text();
  EXPECT_EQ(removed->count(PlanKey{Scope::Assembly, "mods/a.jar"}), 1u);
  EXPECT_TRUE(fs::exists(t.version / "mods/a.jar/inner"));
  ASSERT_EQ(t.lines.size(), 1u);
  EXPECT_NE(t.lines[0].find("папк"), std::string::npos) << t.lines[0];
}

// Before the downloads, recorded files in the way of a planned path go, whatever their
// policy; nothing else is touched.
TEST(PathsInTheWay, RecordedFilesGiveWayToPlannedPaths) {
  Instance t;
  struct Case {
    SyncFileEntry entry;
    bool in_the_way;
  };
  const Case cases[] = {
      // The server turned these files into folders...
      {record("assembly", "config/a.cfg", "base-assembly"), true},
      {record("game", "options", "server-build", SyncFileMode::Seed), true},
      // ...and this folder into a file.
      {record("assembly", "libraries/x/old.jar", "base-assembly"), true},
      // Neither above nor below a planned path, or in the other scope.
      {record("assembly", "config/b.cfg", "base-assembly"), false},
      {record("game", "config/a.cfg", "server-build"), false},
  };
  for (const Case& c : cases) t.add(c.entry);
  // A link in the way goes as a link; what it points to stays.
  write_file(t.dir / "elsewhere/target.txt", "target");
  t.add(record("game", "mods", "server-build"), false);
  fs::create_symlink(t.dir / "elsewhere", t.instance / "mods");
  write_file(t.version / "player/notes.txt", "not recorded");

  const PendingSet pending = {
      PlanKey{Scope::Assembly, "config/a.cfg/inner.cfg"}, PlanKey{Scope::Game, "options/a.txt"},
      PlanKey{Scope::Assembly, "libraries/x"}, PlanKey{Scope::Game, "mods/a.jar"},
      PlanKey{Scope::Assembly, "player/notes.txt/deeper"}};
  auto cleared = remove_blocking_records(t.index, pending, t.version, t.instance,
                                         [&](const std::string& l) { t.lines.push_back(l); });
  ASSERT_TRUE(cleared.ok()) << cleared.error().full_text();
  for (const Case& c : cases) {
    const Scope scope = *parse_scope_word(c.entry.scope);
    const PlanKey key{scope, c.entry.normalized_path};
    const fs::path file = (scope == Scope::Game ? t.instance : t.version) / c.entry.normalized_path;
    EXPECT_EQ(!fs::exists(file), c.in_the_way) << c.entry.normalized_path;
    EXPECT_EQ(cleared->count(key), c.in_the_way ? 1u : 0u) << c.entry.normalized_path;
    EXPECT_EQ(t.index.count(key), c.in_the_way ? 0u : 1u) << c.entry.normalized_path;
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(t.instance / "mods")));
  EXPECT_EQ(launcher::testing::read_file(t.dir / "elsewhere/target.txt"), "target");
  EXPECT_FALSE(fs::exists(t.version / "libraries"));  // left empty, pruned
  EXPECT_TRUE(fs::exists(t.version / "player/notes.txt"));
  EXPECT_EQ(cleared->size(), 4u);
}

TEST(NewSyncState, RecordsAndOrder) {
  TempDir dir;
  SyncIndex index;
  auto put = [&](const char* scope, const char* path) {
    index.emplace(PlanKey{*parse_scope_word(scope), path}, record(scope, path, "base-assembly"));
  };
  put("game", "z.jar");
  put("assembly", "gone.jar");
  put("assembly", "b.jar");
  RemovedSet removed{PlanKey{Scope::Assembly, "gone.jar"}};

  PlannedFile fresh;
  fresh.scope = Scope::Game;
  fresh.relative_path = "mods/new.jar";
  fresh.destination = dir / "mods/new.jar";
  fresh.expected_sha256 = "ff";
  fresh.source = "optional-mod:X";
  fresh.root = "mods";
  write_file(fresh.destination, "n");
  PlannedFile replaced = fresh;
  replaced.scope = Scope::Assembly;
  replaced.relative_path = "b.jar";
  replaced.destination = dir / "missing-now.jar";  // unreadable time gives null
  replaced.expected_size = 9;
  replaced.expected_sha256.clear();
  replaced.expected_sha1 = "ab12";
  replaced.install_once = true;
  std::vector<InstallOutcome> outcomes = {{fresh, std::nullopt, OutcomeKind::Downloaded, false},
                                          {replaced, std::nullopt, OutcomeKind::Verified, false}};

  using namespace std::chrono;
  const auto noon = sys_days{year{2026} / 1 / 1} + hours{12};
  SyncState s = build_sync_state(index, outcomes, removed, "1.0", std::nullopt,
                                 {" Beta", "alpha", "beta", ""}, noon + milliseconds{250});
  EXPECT_EQ(s.schema_version, 3u);
  EXPECT_EQ(s.applied_at, "2026-01-01T12:00:00.250+00:00");
  EXPECT_EQ(s.manifest_version, "1.0");
  EXPECT_EQ(s.build_version, std::nullopt);
  EXPECT_EQ(s.selected_mods, (std::vector<std::string>{"alpha", "beta"}));
  ASSERT_EQ(s.files.size(), 3u);
  EXPECT_EQ(s.files[0].normalized_path, "b.jar");
  EXPECT_EQ(s.files[0].mode, SyncFileMode::Seed);
  EXPECT_EQ(s.files[0].size, 9u);
  EXPECT_EQ(s.files[0].modified_unix_ms, std::nullopt);
  EXPECT_EQ(s.files[0].sha256, "");
  EXPECT_EQ(s.files[0].sha1, "ab12");
  EXPECT_EQ(s.files[1].sha1, std::nullopt);
  EXPECT_EQ(s.files[1].normalized_path, "mods/new.jar");
  EXPECT_EQ(s.files[1].scope, "game");
  EXPECT_EQ(s.files[1].root, "mods");
  EXPECT_EQ(s.files[1].size, 0u);  // no document size
  EXPECT_EQ(s.files[1].source, "optional-mod:X");
  EXPECT_TRUE(s.files[1].modified_unix_ms.has_value());
  EXPECT_EQ(s.files[2].normalized_path, "z.jar");

  EXPECT_TRUE(
      build_sync_state({}, {}, {}, std::nullopt, std::nullopt, {}, noon).selected_mods.empty());
}

// A kept install-once file was never read, so its record must not later let the fast
// path accept it as the expected content once the file turns managed.
TEST(NewSyncState, AKeptFileIsNotVouchedForUnread) {
  TempDir dir;
  PlannedFile seed;
  seed.scope = Scope::Game;
  seed.relative_path = "config/options.txt";
  seed.destination = dir / "config/options.txt";
  seed.expected_sha256 = launcher::testing::sha256_hex("original");
  seed.expected_size = 8;
  seed.install_once = true;
  seed.source = "build";
  write_file(seed.destination, "edited!!");  // the player's own, of the same size

  // What the install step answers for a present install-once file.
  ASSERT_EQ(assess_planned_file(seed).action, FileAction::Keep);
  const InstallOutcome kept{seed, std::nullopt, OutcomeKind::Kept, false};
  const SyncIndex index = index_sync_state(build_sync_state(
      {}, {kept}, {}, std::nullopt, std::nullopt, {}, std::chrono::system_clock::now()));

  PlannedFile managed = seed;
  managed.install_once = false;
  attach_prior_record(managed, index, managed.key());
  ASSERT_TRUE(managed.had_prior);
  EXPECT_EQ(assess_planned_file(managed).action, FileAction::Hash);
}

TEST(NewSyncState, AppliedAtFractions) {
  using namespace std::chrono;
  const auto noon = sys_days{year{2026} / 1 / 1} + hours{12};
  EXPECT_EQ(format_rfc3339_utc(noon), "2026-01-01T12:00:00+00:00");
  EXPECT_EQ(format_rfc3339_utc(noon + milliseconds{250}), "2026-01-01T12:00:00.250+00:00");
  EXPECT_EQ(format_rfc3339_utc(noon + microseconds{1}), "2026-01-01T12:00:00.000001+00:00");
  EXPECT_EQ(format_rfc3339_utc(time_point_cast<system_clock::duration>(noon + nanoseconds{7})),
            "2026-01-01T12:00:00.000000007+00:00");
}

}  // namespace
}  // namespace launcher::sync
