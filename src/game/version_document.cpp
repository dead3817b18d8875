#include "game/version_document.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/text.h"
#include "game/safe_path.h"
#include "records/record.h"

namespace launcher::game {

namespace fs = std::filesystem;

namespace {

fs::path document_in(const fs::path& folder, const std::string& id) {
  return folder / utf8_path(id) / utf8_path(id + ".json");
}

std::optional<std::string> read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(buffer).str();
}

}  // namespace

std::string inherits_from(const nlohmann::json& document) {
  if (!document.is_object()) return {};
  auto it = document.find("inheritsFrom");
  if (it == document.end() || !it->is_string()) return {};
  return trim_copy(it->get_ref<const std::string&>());
}

std::optional<fs::path> list_installed_versions(const fs::path& version_dir,
                                                const ProfileFields& profile) {
  const std::string game = keyword_form(profile.game_version.value_or(""));
  const std::string loader = keyword_form(profile.loader.value_or(""));
  const fs::path versions = version_dir / kVersionsFolder;
  if (!path_exists(versions)) return std::nullopt;

  if (!game.empty() && loader.empty() && is_safe_folder_name(game)) {
    fs::path candidate = document_in(versions, game);
    if (path_exists(candidate)) return candidate;
  }

  std::error_code ec;
  fs::directory_iterator it(versions, ec);
  if (ec) return std::nullopt;
  std::vector<fs::path> folders;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code entry_ec;
    fs::file_status st = it->symlink_status(entry_ec);
    if (!entry_ec && fs::is_directory(st)) folders.push_back(it->path());
  }
  std::sort(folders.begin(), folders.end(), [](const fs::path& a, const fs::path& b) {
    return a.filename().native() < b.filename().native();
  });

  auto candidate_of = [](const fs::path& folder) {
    fs::path name = folder.filename();
    fs::path file = name;
    file += ".json";
    return folder / file;
  };
  for (const fs::path& folder : folders) {
    std::string lowered = to_lower_unicode(path_display(folder.filename()));
    if (!loader.empty() && lowered.find(loader) == std::string::npos) continue;
    if (!game.empty() && lowered.find(game) == std::string::npos) continue;
    fs::path candidate = candidate_of(folder);
    if (path_exists(candidate)) return candidate;
  }
  for (const fs::path& folder : folders) {
    fs::path candidate = candidate_of(folder);
    if (path_exists(candidate)) return candidate;
  }
  return std::nullopt;
}

std::optional<nlohmann::json> load_version_json(const fs::path& path, const fs::path& version_dir,
                                                unsigned depth) {
  if (depth > kMaxParentDepth) return std::nullopt;
  std::optional<std::string> text = read_text(path);
  if (!text) return std::nullopt;
  // The record reader keeps the nesting budget: the merge below walks the document. A
  // byte-order mark, which some tools write, is read past as before.
  std::string_view body(*text);
  if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  auto parsed = from_json_text<nlohmann::json>(body);
  if (!parsed.ok()) return std::nullopt;
  nlohmann::json document = std::move(parsed).value();

  const std::string parent_id = inherits_from(document);
  if (parent_id.empty()) return document;
  // A parent id is a folder name under versions/; anything that climbs out is refused.
  if (!is_safe_folder_name(parent_id)) return std::nullopt;

  std::optional<nlohmann::json> parent = load_version_json(
      document_in(version_dir / kVersionsFolder, parent_id), version_dir, depth + 1);
  if (!parent) return std::nullopt;
  return merge_version_json(std::move(*parent), std::move(document));
}

namespace {

// "group:artifact:classifier" of a library's Maven name; none without a usable name.
std::optional<std::string> library_identity(const nlohmann::json& library) {
  if (!library.is_object()) return std::nullopt;
  auto name = library.find("name");
  if (name == library.end() || !name->is_string()) return std::nullopt;
  const std::string coordinate = trim_copy(name->get_ref<const std::string&>());
  std::vector<std::string_view> parts;
  std::string_view rest = coordinate;
  for (size_t colon; (colon = rest.find(':')) != std::string_view::npos;) {
    parts.push_back(rest.substr(0, colon));
    rest.remove_prefix(colon + 1);
  }
  parts.push_back(rest);
  if (parts.size() < 3 || parts[0].empty() || parts[1].empty()) return std::nullopt;
  std::string_view classifier = parts.size() >= 4 ? parts[3] : std::string_view();
  // "group:artifact:version:classifier@extension" names the extension after an "@".
  if (size_t at = classifier.find('@'); at != std::string_view::npos)
    classifier = classifier.substr(0, at);
  std::string identity(parts[0]);
  identity += ':';
  identity += parts[1];
  identity += ':';
  identity += classifier;
  return identity;
}

// The parent's libraries with each one the child names again (same group, artifact and
// classifier) replaced, at its first place, by the child's entries of that name; then
// the child's other libraries. A loader pins its own versions, and the class path must
// not carry the game's older copy in front of them.
nlohmann::json merge_libraries(nlohmann::json parent, nlohmann::json child) {
  std::unordered_set<std::string> in_parent;
  for (const nlohmann::json& library : parent)
    if (std::optional<std::string> id = library_identity(library)) in_parent.insert(*id);
  std::unordered_set<std::string> renamed;
  for (const nlohmann::json& library : child) {
    std::optional<std::string> id = library_identity(library);
    if (id && in_parent.count(*id) != 0) renamed.insert(*id);
  }
  if (renamed.empty()) {
    for (nlohmann::json& library : child) parent.push_back(std::move(library));
    return parent;
  }

  std::vector<std::optional<std::string>> child_ids;
  child_ids.reserve(child.size());
  for (const nlohmann::json& library : child) child_ids.push_back(library_identity(library));
  nlohmann::json merged = nlohmann::json::array();
  std::unordered_set<std::string> placed;
  for (nlohmann::json& library : parent) {
    std::optional<std::string> id = library_identity(library);
    if (!id || renamed.count(*id) == 0) {
      merged.push_back(std::move(library));
      continue;
    }
    if (!placed.insert(*id).second) continue;
    for (size_t i = 0; i < child.size(); ++i)
      if (child_ids[i] == id) merged.push_back(child[i]);
  }
  for (size_t i = 0; i < child.size(); ++i)
    if (!child_ids[i] || renamed.count(*child_ids[i]) == 0) merged.push_back(std::move(child[i]));
  return merged;
}

nlohmann::json merge_members(nlohmann::json parent, nlohmann::json child, bool top_level) {
  if (!parent.is_object() || !child.is_object()) return child;
  nlohmann::json result = std::move(parent);
  for (auto member = child.begin(); member != child.end(); ++member) {
    nlohmann::json& value = member.value();
    auto found = result.find(member.key());
    if (found == result.end()) {
      result[member.key()] = std::move(value);
      continue;
    }
    nlohmann::json old = std::move(*found);
    if (old.is_object() && value.is_object()) {
      *found = merge_members(std::move(old), std::move(value), false);
    } else if (top_level && member.key() == "libraries" && old.is_array() && value.is_array()) {
      *found = merge_libraries(std::move(old), std::move(value));
    } else if (old.is_array() && value.is_array()) {
      for (auto& element : value) old.push_back(std::move(element));
      *found = std::move(old);
    } else {
      *found = std::move(value);
    }
  }
  return result;
}

}  // namespace

std::vector<std::string> parent_ids(const nlohmann::json& document, const fs::path& version_dir) {
  std::vector<std::string> ids;
  std::string id = inherits_from(document);
  while (!id.empty() && ids.size() < kMaxParentDepth && is_safe_folder_name(id) &&
         std::find(ids.begin(), ids.end(), id) == ids.end()) {
    ids.push_back(id);
    std::optional<std::string> text = read_text(document_in(version_dir / kVersionsFolder, id));
    if (!text) break;
    id = inherits_from(nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false));
  }
  return ids;
}

nlohmann::json merge_version_json(nlohmann::json parent, nlohmann::json child) {
  return merge_members(std::move(parent), std::move(child), true);
}

nlohmann::json merge_version_chain(const std::vector<nlohmann::json>& chain) {
  if (chain.empty()) return nullptr;
  nlohmann::json merged = chain.back();
  for (size_t i = chain.size() - 1; i-- > 0;)
    merged = merge_version_json(std::move(merged), chain[i]);
  return merged;
}

}  // namespace launcher::game
