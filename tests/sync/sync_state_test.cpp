#include "sync/sync_state.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace launcher::sync {
namespace {

namespace fs = std::filesystem;
using launcher::testing::TempDir;
using launcher::testing::write_file;

struct Lines {
  std::vector<std::string> lines;
  LogSink sink() {
    return [this](const std::string& l) { lines.push_back(l); };
  }
};

TEST(SyncStateFile, MissingIsTheQuietDefault) {
  TempDir dir;
  Lines log;
  const SyncState s = load_sync_state(sync_state_path(dir / "v"), log.sink());
  EXPECT_EQ(s, SyncState{});
  EXPECT_TRUE(log.lines.empty());
}

TEST(SyncStateFile, UnreadableIsLoggedAndReplacedByTheDefault) {
  TempDir dir;
  const char* bad[] = {
      "{not json",
      R"({"files": [{"scope": "game", "mode": "Seed", "normalizedPath": "a", "sha256": "",
                     "size": 0, "source": "s"}]})",
  };
  for (const char* text : bad) {
    const fs::path path = dir / "state.json";
    write_file(path, text);
    Lines log;
    const SyncState s = load_sync_state(path, log.sink());
    EXPECT_EQ(s, SyncState{}) << text;
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find(path.string()), std::string::npos);
  }
}

TEST(SyncStateFile, SaveCreatesTheFolderAndLoadsBack) {
  TempDir dir;
  SyncState s;
  s.applied_at = "2026-01-01T12:00:00+00:00";
  s.selected_mods = {"alpha"};
  SyncFileEntry e;
  e.scope = "game";
  e.normalized_path = "mods/a.jar";
  e.sha256 = "ab";
  e.size = 3;
  e.modified_unix_ms = 17;
  e.source = "optional-mod:alpha";
  s.files.push_back(e);
  const fs::path path = sync_state_path(dir / "versions/common/s1");
  ASSERT_TRUE(save_sync_state(path, s).ok());
  EXPECT_EQ(load_sync_state(path, {}), s);

  write_file(dir / "blocker", "file");
  auto r = save_sync_state(dir / "blocker/state.json", s);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().message().find("blocker"), std::string::npos);

  // A state file that cannot be replaced: its path said once, with the reason.
  fs::remove(path);
  fs::create_directories(path / "inside");
  auto blocked = save_sync_state(path, s);
  ASSERT_FALSE(blocked.ok());
  const std::string text = blocked.error().full_text();
  EXPECT_EQ(text.find(path.string()), text.rfind(path.string())) << text;
  EXPECT_EQ(text.find(".tmp-"), std::string::npos) << text;
  EXPECT_EQ(blocked.error().player_text(),
            "Не удалось заменить " + path.string() + ": " +
                os_reason_text(std::make_error_code(std::errc::is_a_directory)));
}

TEST(SyncStateIndex, ScopesAndKeys) {
  SyncState s;
  auto entry = [](const char* scope, const char* path, const char* source) {
    SyncFileEntry e;
    e.scope = scope;
    e.normalized_path = path;
    e.source = source;
    return e;
  };
  s.files = {entry("game", "a//b", "first"), entry("game", "a/b", "second"),
             entry("Game", "c", "wrong case"), entry(" assembly", "d", "padded"),
             entry("assembly", "a/b", "other scope")};
  const SyncIndex index = index_sync_state(s);
  ASSERT_EQ(index.size(), 2u);
  EXPECT_EQ(index.at(PlanKey{Scope::Game, "a/b"}).source, "second");
  EXPECT_EQ(index.at(PlanKey{Scope::Assembly, "a/b"}).source, "other scope");
}

}  // namespace
}  // namespace launcher::sync
