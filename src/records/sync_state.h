// The sync-state file of a game instance: what the last successful install put where.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/record.h"

namespace launcher {

// How the sync engine keeps a file: managed (kept in line) or seed (installed once).
enum class SyncFileMode : std::uint8_t { Managed, Seed };

template <>
struct JsonWords<SyncFileMode> {
  static constexpr std::array<std::string_view, 2> names{"managed", "seed"};
};

struct SyncFileEntry {
  std::string scope;
  std::optional<std::string> root;
  SyncFileMode mode = SyncFileMode::Managed;
  std::string normalized_path;
  std::string sha256;
  std::uint64_t size = 0;
  std::optional<std::uint64_t> modified_unix_ms;
  std::string source;
  // The expected SHA-1 of a file checked by it (one whose document gives no SHA-256).
  std::optional<std::string> sha1;

  bool operator==(const SyncFileEntry&) const = default;
};
LAUNCHER_RECORD(SyncFileEntry);

inline constexpr std::uint32_t kSyncSchemaVersion = 3;

// A default-constructed state is the state that never was: schema 3, nothing recorded.
struct SyncState {
  std::uint32_t schema_version = kSyncSchemaVersion;
  std::optional<std::string> applied_at;        // RFC 3339 UTC
  std::optional<std::string> manifest_version;  // the manifest document's version text
  std::optional<std::string> build_version;     // the build document's version text
  std::vector<std::string> selected_mods;       // optional-mod ids applied
  std::vector<SyncFileEntry> files;

  bool operator==(const SyncState&) const = default;
};
LAUNCHER_RECORD(SyncState);

}  // namespace launcher
