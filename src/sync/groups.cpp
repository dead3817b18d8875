#include "sync/groups.h"

#include <unordered_set>

#include "core/text.h"

namespace launcher::sync {

const nlohmann::json* json_member(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

const nlohmann::json* json_member_or_alias(const nlohmann::json& object, const char* key,
                                           const char* alias) {
  if (const nlohmann::json* v = json_member(object, key)) return v;
  return json_member(object, alias);
}

namespace {

std::optional<std::string> nonblank_string(const nlohmann::json* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  std::string text = trim_copy(value->get_ref<const std::string&>());
  if (text.empty()) return std::nullopt;
  return text;
}

void append(std::vector<std::string>& to, std::vector<std::string> from) {
  to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

}  // namespace

GroupSettings read_group_settings(const nlohmann::json& section, bool default_claims_removal,
                                  const std::vector<std::string>& default_managed) {
  GroupSettings out;
  const nlohmann::json* settings = json_member(section, keys::kSettings);
  if (settings != nullptr && (!settings->is_object() || settings->empty())) settings = nullptr;

  if (settings != nullptr) {
    if (json_member(*settings, keys::kRoot) != nullptr)
      out.root = nonblank_string(json_member(*settings, keys::kRoot));
    else
      out.root = nonblank_string(json_member(*settings, keys::kScope));
  }
  if (!out.root) out.root = nonblank_string(json_member(section, keys::kScope));

  if (settings == nullptr) {
    out.managed = default_managed;
    out.claims_removal = default_claims_removal;
    return out;
  }
  const nlohmann::json& s = *settings;
  out.include = json_string_list(json_member_or_alias(s, keys::kInclude, keys::kIncludeAlias));
  out.ignore = json_string_list(json_member_or_alias(s, keys::kIgnore, keys::kIgnoreAlias));
  out.preserve = json_string_list(json_member(s, keys::kPreserve));
  out.install_once =
      json_string_list(json_member_or_alias(s, keys::kInstallOnce, keys::kInstallOnceAlias));
  const nlohmann::json* seed = json_member(s, keys::kSeed);
  if (seed == nullptr) seed = json_member_or_alias(s, keys::kSeedAlias, keys::kSeedAlias2);
  append(out.install_once, json_string_list(seed));
  out.managed = json_string_list(json_member_or_alias(s, keys::kManaged, keys::kManagedAlias));
  if (out.managed.empty()) out.managed = default_managed;
  const nlohmann::json* flag = json_member(s, keys::kClaimsRemoval);
  out.claims_removal =
      flag != nullptr && flag->is_boolean() ? flag->get<bool>() : default_claims_removal;
  return out;
}

std::vector<std::string> folder_patterns(const std::vector<std::string>& words) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  auto add = [&](std::string pattern) {
    if (seen.insert(pattern).second) out.push_back(std::move(pattern));
  };
  for (const std::string& word : words) {
    std::string w = normalize_sync_path(word);
    if (w.empty()) continue;
    const bool is_glob = w.find_first_of("*?[{") != std::string::npos;
    std::string below = is_glob ? std::string() : w + "/**";
    add(std::move(w));
    if (!below.empty()) add(std::move(below));
  }
  return out;
}

namespace {

Result<PatternList> compile_list(const std::vector<std::string>& words) {
  PatternList list;
  list.patterns = folder_patterns(words);
  LAUNCHER_TRY_ASSIGN(list.set, compile_glob_set(list.patterns));
  return list;
}

}  // namespace

Result<FileGroup> compile_group(const GroupSettings& settings) {
  FileGroup group;
  LAUNCHER_TRY_ASSIGN(group.include, compile_list(settings.include));
  LAUNCHER_TRY_ASSIGN(group.ignore, compile_list(settings.ignore));
  LAUNCHER_TRY_ASSIGN(group.preserve, compile_list(settings.preserve));
  LAUNCHER_TRY_ASSIGN(group.install_once, compile_list(settings.install_once));
  LAUNCHER_TRY_ASSIGN(group.managed, compile_list(settings.managed));
  group.claims_removal = settings.claims_removal;
  return group;
}

std::vector<std::string> json_string_list(const nlohmann::json* value) {
  std::vector<std::string> out;
  if (value == nullptr) return out;
  if (value->is_string()) {
    if (auto text = nonblank_string(value)) out.push_back(std::move(*text));
  } else if (value->is_array()) {
    for (const nlohmann::json& item : *value)
      if (auto text = nonblank_string(&item)) out.push_back(std::move(*text));
  }
  return out;
}

std::optional<std::int64_t> json_integer(const nlohmann::json& value) {
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

std::vector<std::int64_t> json_integer_list(const nlohmann::json* value) {
  std::vector<std::int64_t> out;
  if (value == nullptr) return out;
  if (value->is_array()) {
    for (const nlohmann::json& item : *value)
      if (auto n = json_integer(item)) out.push_back(*n);
  } else if (auto n = json_integer(*value)) {
    out.push_back(*n);
  }
  return out;
}

std::optional<std::string> json_scalar_text(const nlohmann::json& value) {
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  if (value.is_number()) return value.dump();
  if (value.is_string()) return nonblank_string(&value);
  return std::nullopt;
}

std::optional<std::string> build_document_url(const ServerProfile& profile) {
  if (!profile.build_url) return std::nullopt;
  std::string base = trim_copy(*profile.build_url);
  while (!base.empty() && base.back() == '/') base.pop_back();
  if (base.empty()) return std::nullopt;
  return base + "/build.json";
}

}  // namespace launcher::sync
