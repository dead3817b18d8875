// Planning: every file a server document lists becomes a PlannedFile, checked against
// the instance's sync state, before anything touches the disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/error.h"
#include "sync/groups.h"
#include "sync/hashing.h"
#include "sync/log_sink.h"
#include "sync/policy.h"
#include "sync/sync_state.h"
#include "sync/targeting.h"

namespace launcher::sync {

namespace keys {
inline constexpr const char* kPath = "path";
inline constexpr const char* kUrl = "url";
inline constexpr const char* kSha256 = "sha256";
inline constexpr const char* kSha1 = "sha1";
inline constexpr const char* kSize = "size";
}  // namespace keys

struct PlannedFile {
  std::optional<std::uint64_t> prior_size;
  std::optional<std::uint64_t> prior_modified_ms;
  std::string source;
  std::filesystem::path destination;
  std::string relative_path;
  std::string url;
  std::string expected_sha256;  // lower-case hex, or empty
  std::string expected_sha1;    // lower-case hex, or empty; checked only without a SHA-256
  std::optional<std::string> root;
  std::optional<std::string> prior_sha256;
  std::optional<std::string> prior_sha1;
  std::uint64_t expected_size = 0;
  Scope scope = Scope::Assembly;
  bool install_once = false;
  bool in_managed_list = false;
  bool had_prior = false;

  PlanKey key() const { return PlanKey{scope, normalize_sync_path(relative_path)}; }
  // The digest the file is checked by: its SHA-256 when known, else its SHA-1; an empty
  // expected digest means the file cannot be checked.
  DigestKind digest_kind() const {
    return expected_sha256.empty() && !expected_sha1.empty() ? DigestKind::Sha1
                                                             : DigestKind::Sha256;
  }
  const std::string& expected_digest() const {
    return digest_kind() == DigestKind::Sha1 ? expected_sha1 : expected_sha256;
  }
  // Whether the last run recorded the digest this file is expected to have now.
  bool prior_digest_matches() const;
};

using PlanMap = std::unordered_map<PlanKey, PlannedFile, PlanKeyHash, PlanKeyEqual>;
using PendingSet = std::unordered_set<PlanKey, PlanKeyHash, PlanKeyEqual>;

// Turns a document's file path into a path inside the instance (the profile's
// build_relative_path). Empty: only leading slashes are dropped.
using InstancePathFn = std::function<std::string(std::string_view)>;

// Plans one document's file entries into `plan`. Fails on a malformed entry, a path
// that would leave `base_folder`, a file without an address, or two sources that
// disagree about one file.
Status sync_instance_files(PlanMap& plan, const InstancePathFn& instance_path,
                           const std::filesystem::path& base_folder,
                           const std::vector<nlohmann::json>& entries,
                           const std::optional<std::string>& root, const NamedGroup& group,
                           const SyncIndex& index, const std::optional<PlayerCriteria>& criteria,
                           const LogSink& log);

// Copies what the previous run recorded under `key` into the planned file, if anything.
void attach_prior_record(PlannedFile& file, const SyncIndex& index, const PlanKey& key);

Status add_planned_file(PlanMap& plan, PlannedFile file, const LogSink& log);
// The same with the key already made: (scope, normalize_sync_path(relative_path)).
Status add_planned_file(PlanMap& plan, PlanKey key, PlannedFile file, const LogSink& log);

// The install step's fast test: true when the file on disk is the one the last run
// recorded, so it need not be hashed.
bool is_unchanged_since_last_apply(const PlannedFile& file, std::uint64_t current_length,
                                   bool time_known, std::uint64_t current_modified_ms);

// How many install steps run at once.
unsigned download_parallelism();
unsigned parallelism_for_threads(unsigned hardware_threads);  // 0: unknown

// The planned files, largest first (ties by relative path), and the set of their keys.
struct OrderedPlan {
  std::vector<PlannedFile> files;
  PendingSet pending;
};
OrderedPlan take_ordered_plan(PlanMap&& plan);

// One skip line: reason, path, address.
void log_skip(const LogSink& log, std::string_view reason, std::string_view path,
              std::string_view url);

}  // namespace launcher::sync
