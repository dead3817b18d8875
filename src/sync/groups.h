// The file rules of a document's sync section, compiled into pattern sets.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "records/server_profile.h"
#include "sync/glob.h"
#include "sync/policy.h"

namespace launcher::sync {

// Keys of a document's sync section that the engine reads.
namespace keys {
inline constexpr const char* kSettings = "settings";
inline constexpr const char* kRoot = "root";
inline constexpr const char* kScope = "scope";
inline constexpr const char* kInclude = "include";
inline constexpr const char* kIncludeAlias = "includePaths";
inline constexpr const char* kIgnore = "ignore";
inline constexpr const char* kIgnoreAlias = "ignorePaths";
inline constexpr const char* kPreserve = "preserve";
inline constexpr const char* kInstallOnce = "installOnce";
inline constexpr const char* kInstallOnceAlias = "install_once";
inline constexpr const char* kSeed = "seed";
inline constexpr const char* kSeedAlias = "seedFiles";
inline constexpr const char* kSeedAlias2 = "seed_files";
inline constexpr const char* kManaged = "managed";
inline constexpr const char* kManagedAlias = "managedPaths";
inline constexpr const char* kClaimsRemoval = "removeStale";
}  // namespace keys

inline constexpr std::string_view kBaseAssemblyGroup = "base-assembly";
inline constexpr std::string_view kBuildGroup = "server-build";
inline constexpr std::string_view kOptionalModsGroup = "optional-mods";

struct GroupSettings {
  std::vector<std::string> include;
  std::vector<std::string> ignore;
  std::vector<std::string> preserve;
  std::vector<std::string> install_once;
  std::vector<std::string> managed;
  std::optional<std::string> root;
  bool claims_removal = false;
};

// A pattern list as folder_patterns made it, with its compiled set (none when empty).
struct PatternList {
  std::vector<std::string> patterns;
  std::optional<GlobSet> set;

  bool matches(std::string_view path) const { return set_matches(set, path); }
  bool empty() const { return patterns.empty(); }
};

struct FileGroup {
  PatternList include;
  PatternList ignore;
  PatternList preserve;
  PatternList install_once;
  PatternList managed;
  bool claims_removal = false;
};

struct NamedGroup {
  std::string name;
  FileGroup group;
  std::optional<std::string> root;
  Scope scope = Scope::Assembly;
};

GroupSettings read_group_settings(const nlohmann::json& section, bool default_claims_removal,
                                  const std::vector<std::string>& default_managed);

// Each word normalised; a word without glob characters also covers everything below it.
std::vector<std::string> folder_patterns(const std::vector<std::string>& words);

Result<FileGroup> compile_group(const GroupSettings& settings);

// Tolerant readers of document members; a null pointer stands for an absent member.
std::vector<std::string> json_string_list(const nlohmann::json* value);
std::vector<std::int64_t> json_integer_list(const nlohmann::json* value);
std::optional<std::string> json_scalar_text(const nlohmann::json& value);

// The address of the build document under the profile's buildUrl, if it has one.
std::optional<std::string> build_document_url(const ServerProfile& profile);

// The member `key` of an object, or null when absent or `object` is no object.
const nlohmann::json* json_member(const nlohmann::json& object, const char* key);
// The member `key` when present (whatever its kind), else the member `alias`.
const nlohmann::json* json_member_or_alias(const nlohmann::json& object, const char* key,
                                           const char* alias);
// A whole number that fits a signed 64-bit value; none for other numbers and kinds.
std::optional<std::int64_t> json_integer(const nlohmann::json& value);

}  // namespace launcher::sync
