#include "records/sync_state.h"

namespace launcher {

LAUNCHER_RECORD(SyncFileEntry) {
  static const RecordSpec spec = record<SyncFileEntry>(
      "SyncFileEntry", field("scope", &SyncFileEntry::scope),
      field("root", &SyncFileEntry::root).defaulted(),
      field("mode", &SyncFileEntry::mode).default_value(SyncFileMode::Managed),
      field("normalizedPath", &SyncFileEntry::normalized_path),
      field("sha256", &SyncFileEntry::sha256), field("size", &SyncFileEntry::size),
      field("modifiedUnixMs", &SyncFileEntry::modified_unix_ms).defaulted(),
      field("source", &SyncFileEntry::source), field("sha1", &SyncFileEntry::sha1).defaulted());
  return spec;
}

LAUNCHER_RECORD(SyncState) {
  static const RecordSpec spec = record<SyncState>(
      "SyncState", field("schemaVersion", &SyncState::schema_version).default_value(3),
      field("appliedAt", &SyncState::applied_at).defaulted(),
      field("assemblyManifestVersion", &SyncState::manifest_version).defaulted(),
      field("appliedBuildVersion", &SyncState::build_version).defaulted(),
      field("selectedOptionalMods", &SyncState::selected_mods).defaulted(),
      field("files", &SyncState::files).defaulted());
  return spec;
}

}  // namespace launcher
