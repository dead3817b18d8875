#include "sync/sync_state.h"

#include "platform/atomic_file.h"
#include "sync/file_io.h"

namespace launcher::sync {

namespace fs = std::filesystem;

fs::path sync_state_path(const fs::path& version_folder) {
  return version_folder / kSyncStateFileName;
}

SyncState load_sync_state(const fs::path& path, const LogSink& log) {
  std::error_code ec;
  const auto status = fs::status(path, ec);
  if (ec || !fs::exists(status)) return SyncState{};
  auto text = with_error_context(read_whole_file(path), ErrorContext::Read, path);
  Result<SyncState> state = text.ok() ? with_error_context(from_json_text<SyncState>(*text),
                                                           ErrorContext::StateParse, path)
                                      : Result<SyncState>(std::move(text).error());
  if (!state.ok()) {
    log_to(log, "состояние синхронизации " + path_display(path) +
                    " непригодно, начинаем заново: " + state.error().full_text());
    return SyncState{};
  }
  return std::move(state).value();
}

Status save_sync_state(const fs::path& path, const SyncState& state) {
  const fs::path parent = path.parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    fs::create_directories(parent, ec);
    LAUNCHER_TRY(with_error_context(status_from(ec), ErrorContext::Create, parent));
  }
  // A record takes some 300 bytes of text besides its path and source.
  std::size_t expected = 1024;
  for (const SyncFileEntry& e : state.files)
    expected += 320 + e.normalized_path.size() + e.source.size();
  // write_file_atomic's errors name the path.
  return platform::write_file_atomic(path, to_json_pretty(state, expected));
}

SyncIndex index_sync_state(const SyncState& state) {
  std::vector<SyncFileEntry> files = state.files;
  return index_sync_state(std::move(files));
}

SyncIndex index_sync_state(std::vector<SyncFileEntry>&& files) {
  SyncIndex index;
  index.reserve(files.size());
  for (SyncFileEntry& entry : files) {
    const auto scope = parse_scope_word(entry.scope);
    if (!scope) continue;
    PlanKey key{*scope, normalize_sync_path(entry.normalized_path)};
    index.insert_or_assign(std::move(key), std::move(entry));
  }
  files.clear();
  return index;
}

}  // namespace launcher::sync
