#include "sync/optional_mods.h"

#include "core/text.h"

namespace launcher::sync {

std::vector<std::string> normalize_selection(const std::vector<std::string>& selection) {
  std::vector<std::string> out;
  out.reserve(selection.size());
  for (const std::string& id : selection) {
    std::string k = keyword_form(id);
    if (!k.empty()) out.push_back(std::move(k));
  }
  return out;
}

std::set<std::string> selected_mod_set(const std::vector<std::string>& selection) {
  const std::vector<std::string> ids = normalize_selection(selection);
  return std::set<std::string>(ids.begin(), ids.end());
}

std::vector<AssemblyEntry> filter_selected_assemblies(const std::vector<AssemblyEntry>& entries,
                                                      const std::set<std::string>& selected) {
  std::vector<AssemblyEntry> out;
  for (const AssemblyEntry& e : entries)
    if (selected.count(keyword_form(e.id)) != 0) out.push_back(e);
  return out;
}

Result<NamedGroup> default_optional_mods_group() {
  GroupSettings settings;
  settings.managed = {"mods"};
  settings.claims_removal = true;
  LAUNCHER_TRY_ASSIGN(FileGroup group, compile_group(settings));
  NamedGroup named;
  named.name = std::string(kOptionalModsGroup);
  named.group = std::move(group);
  named.root = "mods";
  named.scope = Scope::Game;
  return named;
}

namespace {

bool is_true(const std::optional<bool>& flag) {
  return flag.value_or(false);
}

// The file's own policy, else the entry's, else managed; none means skip.
std::optional<bool> install_once_for(const AssemblyEntry& entry, const AssemblyFile& file) {
  if (is_true(file.preserve) || is_true(entry.preserve)) return std::nullopt;
  if (is_true(file.seed) || is_true(file.install_once) || is_true(entry.seed) ||
      is_true(entry.install_once))
    return true;
  std::optional<FilePolicy> policy = parse_file_policy(file.mode);
  if (!policy) policy = parse_file_policy(entry.mode);
  const FilePolicy p = policy.value_or(FilePolicy::Managed);
  if (p == FilePolicy::Preserve) return std::nullopt;
  return p == FilePolicy::InstallOnce;
}

}  // namespace

Status plan_optional_mod_files(PlanMap& plan, const std::filesystem::path& instance_folder,
                               const std::vector<AssemblyEntry>& selected, const SyncIndex& index,
                               const LogSink& log) {
  for (const AssemblyEntry& entry : selected) {
    const std::string source = std::string(kOptionalModSourcePrefix) + trim_copy(entry.id);
    for (const AssemblyFile& file : entry.files) {
      const std::string url = trim_copy(file.url);
      std::string path = file.path ? trim_copy(*file.path) : std::string();
      if (path.empty()) {
        if (url.empty()) continue;
        const size_t slash = url.rfind('/');
        path = trim_copy(slash == std::string::npos ? url : url.substr(slash + 1));
        if (path.empty()) continue;
      }
      std::string n = normalize_sync_path(path);
      if (!n.starts_with("mods/")) n = "mods/" + n;
      LAUNCHER_TRY_ASSIGN(std::string relative, safe_relative_path(n));

      const std::optional<bool> install_once = install_once_for(entry, file);
      if (!install_once) {
        log_skip(log, "сохраняется", relative, url);
        continue;
      }
      if (url.empty()) {
        log_skip(log, "нет адреса загрузки", relative, "(нет)");
        continue;
      }
      PlannedFile planned;
      PlanKey key{Scope::Game, relative};
      attach_prior_record(planned, index, key);
      planned.source = source;
      planned.destination = instance_folder / std::filesystem::path(relative);
      planned.relative_path = std::move(relative);
      planned.url = url;
      planned.expected_sha256 = file.sha256 ? to_lower_ascii(trim_copy(*file.sha256)) : "";
      planned.expected_size = file.size.value_or(0);
      planned.root = "mods";
      planned.scope = Scope::Game;
      planned.install_once = *install_once;
      planned.in_managed_list = true;
      LAUNCHER_TRY(add_planned_file(plan, std::move(key), std::move(planned), log));
    }
  }
  return {};
}

}  // namespace launcher::sync
