// The sync state: the record of what the launcher last put into an instance, read at
// the start of an install and written at its end.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "records/sync_state.h"
#include "sync/log_sink.h"
#include "sync/policy.h"

namespace launcher::sync {

// (scope, normalised path): the identity of a file everywhere in the engine.
struct PlanKey {
  Scope scope = Scope::Assembly;
  std::string path;
  bool operator==(const PlanKey&) const = default;
};

// A key borrowed for a lookup, so that finding a record needs no copy of its path.
struct PlanKeyView {
  Scope scope = Scope::Assembly;
  std::string_view path;
  PlanKeyView(Scope s, std::string_view p) : scope(s), path(p) {}
  PlanKeyView(const PlanKey& key) : scope(key.scope), path(key.path) {}  // NOLINT: implicit
  bool operator==(const PlanKeyView&) const = default;
};

struct PlanKeyHash {
  using is_transparent = void;
  std::size_t operator()(PlanKeyView key) const {
    return std::hash<std::string_view>{}(key.path) ^
           (key.scope == Scope::Game ? 0x9e3779b97f4a7c15u : 0u);
  }
};

struct PlanKeyEqual {
  using is_transparent = void;
  bool operator()(PlanKeyView a, PlanKeyView b) const { return a == b; }
};

using SyncIndex = std::unordered_map<PlanKey, SyncFileEntry, PlanKeyHash, PlanKeyEqual>;

inline constexpr const char* kSyncStateFileName = "launcher-sync-state.json";

std::filesystem::path sync_state_path(const std::filesystem::path& version_folder);

// The state in the file; the default state when the file is missing (silently) or
// unreadable (with a log line).
SyncState load_sync_state(const std::filesystem::path& path, const LogSink& log);

// Written whole through a temporary file, so that a crash never leaves half a state.
Status save_sync_state(const std::filesystem::path& path, const SyncState& state);

// Records by key; records with an unknown scope word are left out, later ones win.
SyncIndex index_sync_state(const SyncState& state);
// The same, taking the records over.
SyncIndex index_sync_state(std::vector<SyncFileEntry>&& files);

}  // namespace launcher::sync
