#include "game/version_document.h"

#include <algorithm>
#include <fstream>
#include <sstream>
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

  std::string parent_id;
  if (document.is_object()) {
    auto it = document.find("inheritsFrom");
    if (it != document.end() && it->is_string())
      parent_id = trim_copy(it->get_ref<const std::string&>());
  }
  if (parent_id.empty()) return document;
  // A parent id is a folder name under versions/; anything that climbs out is refused.
  if (!is_safe_folder_name(parent_id)) return std::nullopt;

  std::optional<nlohmann::json> parent = load_version_json(
      document_in(version_dir / kVersionsFolder, parent_id), version_dir, depth + 1);
  if (!parent) return std::nullopt;
  return merge_version_json(std::move(*parent), std::move(document));
}

nlohmann::json merge_version_json(nlohmann::json parent, nlohmann::json child) {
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
      *found = merge_version_json(std::move(old), std::move(value));
    } else if (old.is_array() && value.is_array()) {
      for (auto& element : value) old.push_back(std::move(element));
      *found = std::move(old);
    } else {
      *found = std::move(value);
    }
  }
  return result;
}

}  // namespace launcher::game
