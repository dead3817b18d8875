// After the install steps: delete files earlier installs put down that no group wants
// any more, then assemble the new sync state.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/error.h"
#include "sync/groups.h"
#include "sync/install_file.h"
#include "sync/log_sink.h"
#include "sync/plan.h"
#include "sync/sync_state.h"

namespace launcher::sync {

struct ScopeRetention {
  std::vector<std::string> managed_patterns;    // of the groups that claim removal
  std::vector<std::string> protected_patterns;  // ignore, preserve and install-once lists
  std::optional<GlobSet> managed;
  std::optional<GlobSet> protected_set;
};

struct RetentionMatcher {
  std::set<std::string> group_names;
  std::map<Scope, ScopeRetention> scopes;
};

using RemovedSet = PendingSet;

Result<RetentionMatcher> build_retention_matcher(const std::vector<NamedGroup>& groups);

bool is_protected(const RetentionMatcher& matcher, Scope scope, std::string_view path);

// Before the downloads: a file that an earlier install recorded and this run no longer
// plans, standing where a planned file needs a folder, or lying below the path of a
// planned file (the server turned a file into a folder or back), is deleted with the
// folders it leaves empty, whatever its policy; its key leaves `index` and is answered.
// What no record names stays, and so does a folder. Only a failed deletion fails.
Result<RemovedSet> remove_blocking_records(SyncIndex& index, const PendingSet& pending,
                                           const std::filesystem::path& version_folder,
                                           const std::filesystem::path& instance_folder,
                                           const LogSink& log);

// Deletes the stale managed files some group of this run claims, pruning folders left
// empty, and answers the keys to drop from the state. A record that names a folder is
// dropped with a log line and the folder kept. Only a failed deletion fails.
Result<RemovedSet> apply_assembly(const SyncIndex& index, const PendingSet& pending,
                                  const RetentionMatcher& matcher,
                                  const std::filesystem::path& version_folder,
                                  const std::filesystem::path& instance_folder, const LogSink& log);

SyncState build_sync_state(SyncIndex index, std::vector<InstallOutcome> outcomes,
                           const RemovedSet& removed,
                           const std::optional<std::string>& manifest_version,
                           const std::optional<std::string>& build_version,
                           const std::vector<std::string>& selection,
                           std::chrono::system_clock::time_point now);

// "2026-01-01T12:00:00.250+00:00"; the fraction only when there is one.
std::string format_rfc3339_utc(std::chrono::system_clock::time_point time);

}  // namespace launcher::sync
