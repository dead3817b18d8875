#include "sync/plan.h"

#include <algorithm>
#include <limits>
#include <thread>

#include "core/text.h"

namespace launcher::sync {

void log_skip(const LogSink& log, std::string_view reason, std::string_view path,
              std::string_view url) {
  log_to(log, "пропущен (" + std::string(reason) + "): " + std::string(path) + " <" +
                  std::string(url) + ">");
}

namespace {

std::string_view default_instance_view(std::string_view text) {
  std::string_view t = trim_unicode(text);
  while (!t.empty() && t.front() == '/') t.remove_prefix(1);
  return t;
}

std::string default_instance_path(std::string_view text) {
  return std::string(default_instance_view(text));
}

// The same, cut down in place.
std::string default_instance_path(std::string&& text) {
  const std::string_view t = default_instance_view(text);
  if (t.empty()) return {};
  const auto from = static_cast<std::size_t>(t.data() - text.data());
  text.erase(from + t.size());
  text.erase(0, from);
  return std::move(text);
}

std::string strip_root(std::string path, const std::optional<std::string>& root) {
  if (!root) return path;
  const std::string trimmed = trim_copy(*root);
  if (trimmed.empty()) return path;
  if (path == trimmed) return {};
  std::string_view bare = trimmed;
  while (!bare.empty() && bare.front() == '/') bare.remove_prefix(1);
  while (!bare.empty() && bare.back() == '/') bare.remove_suffix(1);
  if (bare.empty()) return path;
  if (path.size() > bare.size() && path.compare(0, bare.size(), bare) == 0 &&
      path[bare.size()] == '/')
    return path.substr(bare.size() + 1);
  return path;
}

std::uint64_t size_member(const nlohmann::json& entry) {
  const nlohmann::json* size = json_member(entry, keys::kSize);
  if (size == nullptr) return 0;
  if (size->is_number_unsigned()) return size->get<std::uint64_t>();
  if (size->is_number_integer()) {
    const auto n = size->get<std::int64_t>();
    return n < 0 ? 0 : static_cast<std::uint64_t>(n);
  }
  return 0;
}

std::string_view string_member(const nlohmann::json& entry, const char* key) {
  const nlohmann::json* v = json_member(entry, key);
  if (v == nullptr || !v->is_string()) return {};
  return trim_unicode(v->get_ref<const std::string&>());
}

// base / relative, where relative is a normalised path with "/" separators.
std::filesystem::path join_relative(const std::filesystem::path& base,
                                    const std::string& relative) {
#ifdef _WIN32
  return base / std::filesystem::path(relative);
#else
  std::string joined;
  joined.reserve(base.native().size() + 1 + relative.size());
  joined += base.native();
  if (!joined.empty() && joined.back() != '/') joined += '/';
  joined += relative;
  return std::filesystem::path(std::move(joined));
#endif
}

}  // namespace

Status sync_instance_files(PlanMap& plan, const InstancePathFn& instance_path,
                           const std::filesystem::path& base_folder,
                           const std::vector<nlohmann::json>& entries,
                           const std::optional<std::string>& root, const NamedGroup& group,
                           const SyncIndex& index, const std::optional<PlayerCriteria>& criteria,
                           const LogSink& log) {
  const FileGroup& rules = group.group;
  plan.reserve(plan.size() + entries.size());
  for (const nlohmann::json& entry : entries) {
    if (!entry.is_object())
      return Error("Запись файла в документе " + group.name + " не является объектом JSON");
    const nlohmann::json* path_member = json_member(entry, keys::kPath);
    if (path_member == nullptr || !path_member->is_string() ||
        is_blank(path_member->get_ref<const std::string&>()))
      return Error("У записи файла в документе " + group.name + " нет пути");

    const std::string& raw_path = path_member->get_ref<const std::string&>();
    std::string path = instance_path ? default_instance_path(instance_path(raw_path))
                                     : default_instance_path(raw_path);
    path = strip_root(std::move(path), root);
    const std::string_view url = string_member(entry, keys::kUrl);
    if (path.empty()) {
      log_skip(log, "пустой путь", trim_unicode(raw_path), url);
      continue;
    }

    LAUNCHER_TRY(make_safe_relative_path(path));
    std::string relative = std::move(path);
    // The safe path is already in normalised form.
    PlanKey key{group.scope, relative};
    const std::string& key_path = key.path;

    bool install_once = false;
    if (rules.ignore.matches(key_path) || rules.preserve.matches(key_path)) {
      log_skip(log, "сохраняется", relative, url);
      continue;
    }
    if (!rules.include.empty() && !rules.include.matches(key_path)) {
      log_skip(log, "не включён", relative, url);
      continue;
    }
    install_once = rules.install_once.matches(key_path);

    if (criteria) {
      if (auto reason = targeting_exclusion(*criteria, entry)) {
        log_skip(log, "не для этого игрока: " + *reason, relative, url);
        continue;
      }
    }
    if (url.empty()) return Error("У файла " + relative + " нет адреса загрузки");

    PlannedFile file;
    attach_prior_record(file, index, key);
    file.source = group.name;
    file.root = group.root;
    file.scope = group.scope;
    file.destination = join_relative(base_folder, relative);
    file.relative_path = std::move(relative);
    file.url = std::string(url);
    file.expected_sha256 = to_lower_ascii(string_member(entry, keys::kSha256));
    file.expected_sha1 = to_lower_ascii(string_member(entry, keys::kSha1));
    file.expected_size = size_member(entry);
    file.install_once = install_once;
    file.in_managed_list = !rules.managed.empty() && rules.managed.matches(key_path);
    LAUNCHER_TRY(add_planned_file(plan, std::move(key), std::move(file), log));
  }
  return {};
}

void attach_prior_record(PlannedFile& file, const SyncIndex& index, const PlanKey& key) {
  const auto it = index.find(key);
  if (it == index.end()) return;
  file.had_prior = true;
  file.prior_size = it->second.size;
  file.prior_modified_ms = it->second.modified_unix_ms;
  file.prior_sha256 = it->second.sha256;
  file.prior_sha1 = it->second.sha1;
}

bool PlannedFile::prior_digest_matches() const {
  if (digest_kind() == DigestKind::Sha1) return prior_sha1 == expected_sha1;
  return prior_sha256 == expected_sha256;
}

Status add_planned_file(PlanMap& plan, PlannedFile file, const LogSink& log) {
  PlanKey key = file.key();
  return add_planned_file(plan, std::move(key), std::move(file), log);
}

Status add_planned_file(PlanMap& plan, PlanKey key, PlannedFile file, const LogSink& log) {
  // One lookup; a key already planned leaves both the key and the file untouched.
  const auto [it, inserted] = plan.try_emplace(std::move(key), std::move(file));
  if (inserted) return {};
  const PlannedFile& kept = it->second;
  const bool same =
      kept.expected_sha256 == file.expected_sha256 && kept.expected_sha1 == file.expected_sha1 &&
      kept.expected_size == file.expected_size && kept.url == file.url &&
      kept.install_once == file.install_once && kept.in_managed_list == file.in_managed_list;
  if (!same)
    return Error("Источники " + kept.source + " и " + file.source + " по-разному описывают файл " +
                 std::string(scope_word(key.scope)) + " " + key.path);
  log_to(log, "повтор файла " + std::string(scope_word(key.scope)) + " " + key.path + " (" +
                  std::string(mode_word(kept.install_once)) + ") из " + file.source +
                  ", оставлен файл из " + kept.source);
  return {};
}

bool is_unchanged_since_last_apply(const PlannedFile& file, std::uint64_t current_length,
                                   bool time_known, std::uint64_t current_modified_ms) {
  if (!file.had_prior || !file.prior_size || !file.prior_modified_ms) return false;
  if (file.expected_digest().empty() || !file.prior_digest_matches()) return false;
  if (current_length != *file.prior_size) return false;
  if (!time_known || current_modified_ms != *file.prior_modified_ms) return false;
  return file.expected_size == 0 || file.expected_size == current_length;
}

unsigned parallelism_for_threads(unsigned hardware_threads) {
  if (hardware_threads == 0) return 8;
  const unsigned doubled = hardware_threads > std::numeric_limits<unsigned>::max() / 2
                               ? std::numeric_limits<unsigned>::max()
                               : hardware_threads * 2;
  return std::clamp(doubled, 8u, 32u);
}

unsigned download_parallelism() {
  return parallelism_for_threads(std::thread::hardware_concurrency());
}

OrderedPlan take_ordered_plan(PlanMap&& plan) {
  // The nodes are taken out whole and sorted by a compact copy of their order, which the
  // sort reads without visiting each node; then each key moves to the pending set and each
  // file once into the list.
  struct Place {
    std::uint64_t size;
    std::string_view path;
    std::size_t node;
  };
  std::vector<PlanMap::node_type> nodes;
  std::vector<Place> order;
  nodes.reserve(plan.size());
  order.reserve(plan.size());
  while (!plan.empty()) {
    nodes.push_back(plan.extract(plan.begin()));
    const PlannedFile& file = nodes.back().mapped();
    order.push_back(Place{file.expected_size, file.relative_path, nodes.size() - 1});
  }
  std::sort(order.begin(), order.end(), [](const Place& a, const Place& b) {
    if (a.size != b.size) return a.size > b.size;
    return a.path < b.path;
  });
  OrderedPlan out;
  out.pending.reserve(nodes.size());
  out.files.reserve(nodes.size());
  for (const Place& place : order) {
    PlanMap::node_type& node = nodes[place.node];
    out.pending.insert(std::move(node.key()));
    out.files.push_back(std::move(node.mapped()));
  }
  return out;
}

}  // namespace launcher::sync
