#include "sync/removal.h"

#include <algorithm>
#include <cstdio>

#include "platform/file_metadata.h"
#include "platform/remove_file.h"
#include "sync/optional_mods.h"

namespace launcher::sync {

namespace fs = std::filesystem;

namespace {

void add_unique(std::vector<std::string>& to, const std::vector<std::string>& patterns) {
  for (const std::string& p : patterns)
    if (std::find(to.begin(), to.end(), p) == to.end()) to.push_back(p);
}

// `lead` + "assembly mods/a.jar из base-assembly (managed)"
std::string record_text(std::string_view lead, const SyncFileEntry& e) {
  constexpr std::string_view kFrom = " из ";
  std::string text;
  text.reserve(lead.size() + e.scope.size() + e.normalized_path.size() + e.source.size() +
               kFrom.size() + 16);
  text += lead;
  text += e.scope;
  text += ' ';
  text += e.normalized_path;
  text += kFrom;
  text += e.source;
  text += " (";
  text += mode_word(e.mode == SyncFileMode::Seed);
  text += ')';
  return text;
}

// Removes the folders between the deleted file and its base folder that are now empty.
void prune_empty_folders(const fs::path& base, const std::string& relative) {
  std::string_view rest = relative;
  std::vector<fs::path> folders;
  fs::path current = base;
  for (;;) {
    const size_t slash = rest.find('/');
    if (slash == std::string_view::npos) break;
    current /= std::string(rest.substr(0, slash));
    folders.push_back(current);
    rest.remove_prefix(slash + 1);
  }
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
    std::error_code ec;
    if (!fs::is_empty(*it, ec) || ec) return;
    if (!fs::remove(*it, ec) || ec) return;
  }
}

// Every proper ancestor of a normalised path: "a", "a/b" for "a/b/c".
template <typename Visit>
void for_each_parent(std::string_view path, Visit visit) {
  for (size_t slash = path.find('/'); slash != std::string_view::npos;
       slash = path.find('/', slash + 1))
    if (visit(path.substr(0, slash))) return;
}

}  // namespace

Result<RemovedSet> remove_blocking_records(SyncIndex& index, const PendingSet& pending,
                                           const fs::path& version_folder,
                                           const fs::path& instance_folder, const LogSink& log) {
  // The folders the planned files need, per scope; the views point into `pending`.
  std::set<std::pair<Scope, std::string_view>> needed_folders;
  for (const PlanKey& key : pending)
    for_each_parent(key.path, [&](std::string_view folder) {
      needed_folders.insert({key.scope, folder});  // no node for a folder seen before
      return false;
    });

  RemovedSet removed;
  for (const auto& [key, entry] : index) {
    if (pending.count(key) != 0) continue;
    const char* reason = nullptr;
    if (needed_folders.count({key.scope, std::string_view(key.path)}) != 0) {
      reason = "на его месте нужна папка";
    } else {
      const Scope scope = key.scope;  // a lambda may not name a structured binding (clang 14)
      for_each_parent(key.path, [&](std::string_view folder) {
        if (pending.count(PlanKeyView{scope, folder}) == 0) return false;
        reason = "его папка стала файлом";
        return true;
      });
    }
    if (reason == nullptr) continue;
    auto relative = safe_relative_path(entry.normalized_path);
    if (!relative.ok()) continue;  // the removal pass drops it without touching the disk
    const fs::path& base = key.scope == Scope::Game ? instance_folder : version_folder;
    const fs::path target = base / fs::path(*relative);
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(target, ec);
    // Nothing there, or the folder this run needs: the removal pass sees to the record.
    if (ec || !fs::exists(status) || fs::is_directory(status)) continue;
    LAUNCHER_TRY(with_error_context(platform::remove_file(target), ErrorContext::Remove, target));
    log_to(log, record_text("удалён ", entry) + " (" + reason + "): " + path_display(target));
    prune_empty_folders(base, *relative);
    removed.insert(key);
  }
  for (const PlanKey& key : removed) index.erase(key);
  return removed;
}

Result<RetentionMatcher> build_retention_matcher(const std::vector<NamedGroup>& groups) {
  RetentionMatcher m;
  for (const NamedGroup& g : groups) {
    m.group_names.insert(g.name);
    ScopeRetention& r = m.scopes[g.scope];
    add_unique(r.protected_patterns, g.group.preserve.patterns);
    add_unique(r.protected_patterns, g.group.ignore.patterns);
    add_unique(r.protected_patterns, g.group.install_once.patterns);
    if (g.group.claims_removal) add_unique(r.managed_patterns, g.group.managed.patterns);
  }
  for (auto& [scope, r] : m.scopes) {
    LAUNCHER_TRY_ASSIGN(r.managed, compile_glob_set(r.managed_patterns));
    LAUNCHER_TRY_ASSIGN(r.protected_set, compile_glob_set(r.protected_patterns));
  }
  return m;
}

bool is_protected(const RetentionMatcher& matcher, Scope scope, std::string_view path) {
  const auto it = matcher.scopes.find(scope);
  return it != matcher.scopes.end() && set_matches(it->second.protected_set, path);
}

Result<RemovedSet> apply_assembly(const SyncIndex& index, const PendingSet& pending,
                                  const RetentionMatcher& matcher, const fs::path& version_folder,
                                  const fs::path& instance_folder, const LogSink& log) {
  RemovedSet removed;
  for (const auto& [key, entry] : index) {
    if (pending.count(key) != 0) {
      log_to(log, record_text("остаётся в плане: ", entry));
      continue;
    }
    if (is_protected(matcher, key.scope, key.path)) {
      log_to(log, record_text("защищён, не трогаем: ", entry));
      continue;
    }
    if (entry.mode == SyncFileMode::Seed) {
      log_to(log, record_text("оставлен на месте (seed): ", entry));
      continue;
    }
    // Without the optional-mods group the player's choice is unknown this run: the
    // mods chosen earlier stay, whatever folder a document claims.
    if (entry.source.starts_with(kOptionalModSourcePrefix) &&
        matcher.group_names.count(std::string(kOptionalModsGroup)) == 0) {
      log_to(log,
             record_text("оставлен на месте (список дополнительных модов не получен): ", entry));
      continue;
    }
    const char* reason = nullptr;
    const auto scope_it = matcher.scopes.find(key.scope);
    if (scope_it != matcher.scopes.end() && !scope_it->second.managed_patterns.empty() &&
        set_matches(scope_it->second.managed, key.path)) {
      reason = "управляемая папка";
    } else if (entry.source == kBaseAssemblyGroup &&
               matcher.group_names.count(std::string(kBaseAssemblyGroup)) != 0) {
      reason = "больше нет в базовой сборке";
    } else if (entry.source.starts_with(kOptionalModSourcePrefix) &&
               matcher.group_names.count(std::string(kOptionalModsGroup)) != 0) {
      reason = "дополнительный мод больше не выбран";
    }
    if (reason == nullptr) {
      log_to(log, record_text("оставлен на месте (ни одна группа за него не отвечает): ", entry));
      continue;
    }

    const fs::path& base = key.scope == Scope::Game ? instance_folder : version_folder;
    auto relative = safe_relative_path(entry.normalized_path);
    if (!relative.ok()) {
      log_to(log,
             "запись о файле " + entry.scope + " " + entry.normalized_path + " из " + entry.source +
                 " указывает на недопустимый путь, запись удалена: " + relative.error().message());
      removed.insert(key);
      continue;
    }
    const fs::path target = base / fs::path(*relative);
    std::error_code ec;
    const auto status = fs::symlink_status(target, ec);
    if (!ec && fs::is_directory(status)) {
      // Records name files; a folder here holds what no record vouches for.
      log_to(log, record_text("запись ", entry) + " указывает на папку " + path_display(target) +
                      "; запись удалена, папка оставлена");
    } else if (!ec && fs::exists(status)) {
      LAUNCHER_TRY(with_error_context(platform::remove_file(target), ErrorContext::Remove, target));
      log_to(log, record_text("удалён ", entry) + " (" + reason + "): " + path_display(target));
      prune_empty_folders(base, *relative);
    } else {
      log_to(log, "уже отсутствует: " + entry.scope + " " + entry.normalized_path + " из " +
                      entry.source);
    }
    removed.insert(key);
  }
  return removed;
}

std::string format_rfc3339_utc(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto ns_total = time_point_cast<nanoseconds>(time);
  const auto day = floor<days>(ns_total);
  const year_month_day ymd{day};
  const hh_mm_ss<nanoseconds> hms{ns_total - day};
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()));
  std::string out = text;
  const long long nanos = hms.subseconds().count();
  if (nanos != 0) {
    if (nanos % 1'000'000 == 0)
      std::snprintf(text, sizeof text, ".%03lld", nanos / 1'000'000);
    else if (nanos % 1'000 == 0)
      std::snprintf(text, sizeof text, ".%06lld", nanos / 1'000);
    else
      std::snprintf(text, sizeof text, ".%09lld", nanos);
    out += text;
  }
  return out + "+00:00";
}

SyncState build_sync_state(SyncIndex index, std::vector<InstallOutcome> outcomes,
                           const RemovedSet& removed,
                           const std::optional<std::string>& manifest_version,
                           const std::optional<std::string>& build_version,
                           const std::vector<std::string>& selection,
                           std::chrono::system_clock::time_point now) {
  SyncIndex& records = index;
  for (const PlanKey& key : removed) records.erase(key);
  // Every outcome refreshes its record, so the next run sees the current expected hash,
  // policy and source, and a file proven by hashing takes the fast path next time.
  for (InstallOutcome& outcome : outcomes) {
    PlannedFile& f = outcome.planned_file;
    std::optional<std::uint64_t> modified;
    if (outcome.from_record) {
      modified = f.prior_modified_ms;
    } else if (outcome.kind == OutcomeKind::Kept) {
      // A kept file was never read: only a record that already vouched for this content
      // may go on vouching, else the fast path would take the player's edit as verified.
      modified = f.prior_digest_matches() ? f.prior_modified_ms : std::nullopt;
    } else {
      modified = platform::file_metadata(f.destination).modified_unix_ms;
    }
    // The record is written over in place (an unchanged file's record mostly stays as it
    // was, its path too); the planned file gives up its texts, it is not needed after this.
    // A path in normal form is looked up as it is, without a copy.
    std::string normalized;
    std::string_view path = f.relative_path;
    if (!is_normal_sync_path(path)) path = normalized = normalize_sync_path(path);
    auto found = records.find(PlanKeyView{f.scope, path});
    if (found == records.end())
      found = records.try_emplace(PlanKey{f.scope, std::string(path)}).first;
    SyncFileEntry& e = found->second;
    e.scope = scope_word(f.scope);
    e.root = std::move(f.root);
    e.mode = f.install_once ? SyncFileMode::Seed : SyncFileMode::Managed;
    if (e.normalized_path != path) e.normalized_path = path;
    e.sha256 = std::move(f.expected_sha256);
    if (!f.expected_sha1.empty())
      e.sha1 = std::move(f.expected_sha1);
    else
      e.sha1.reset();
    e.size = f.expected_size;
    e.modified_unix_ms = modified;
    e.source = std::move(f.source);
  }

  SyncState state;
  state.schema_version = 3;
  state.applied_at = format_rfc3339_utc(now);
  state.manifest_version = manifest_version;
  state.build_version = build_version;
  state.selected_mods = normalize_selection(selection);
  std::sort(state.selected_mods.begin(), state.selected_mods.end());
  state.selected_mods.erase(std::unique(state.selected_mods.begin(), state.selected_mods.end()),
                            state.selected_mods.end());
  // Sorted by scope word, then path. Each record's word is its key's scope ("assembly"
  // before "game", as the scopes go), so the sort reads a compact copy of the order and
  // does not visit the records themselves.
  struct Place {
    Scope scope;
    std::string_view path;
    SyncFileEntry* entry;
  };
  std::vector<Place> order;
  order.reserve(records.size());
  for (auto& [key, entry] : records)
    order.push_back(Place{key.scope, entry.normalized_path, &entry});
  std::sort(order.begin(), order.end(), [](const Place& a, const Place& b) {
    if (a.scope != b.scope) return a.scope < b.scope;
    return a.path < b.path;
  });
  state.files.reserve(order.size());
  for (const Place& place : order) state.files.push_back(std::move(*place.entry));
  return state;
}

}  // namespace launcher::sync
