#include "game/class_path.h"

#include <type_traits>

#include "core/text.h"
#include "game/jar_scan.h"
#include "game/rules.h"
#include "game/safe_path.h"
#include "game/version_document.h"
#include "game/version_folders.h"

namespace launcher::game {

namespace fs = std::filesystem;

namespace {

bool valid_text(const fs::path& path) {
  if constexpr (std::is_same_v<fs::path::value_type, char>) {
    return utf8_valid(path.native());
  } else {
    return true;
  }
}

// The library's jar relative to the libraries folder, or nothing when it has no usable
// one. A path that would leave the libraries folder counts as none.
std::optional<std::string> library_jar(const nlohmann::json& library) {
  auto downloads = library.find("downloads");
  if (downloads != library.end() && downloads->is_object() && !downloads->empty()) {
    auto artifact = downloads->find("artifact");
    if (artifact != downloads->end() && artifact->is_object()) {
      if (artifact->empty()) return std::nullopt;
      auto path = artifact->find("path");
      if (path == artifact->end() || !path->is_string()) return std::nullopt;
      std::string trimmed = trim_copy(path->get_ref<const std::string&>());
      if (trimmed.empty() || !is_safe_relative_path(trimmed)) return std::nullopt;
      return trimmed;
    }
  }
  auto name = library.find("name");
  if (name == library.end() || !name->is_string()) return std::nullopt;
  std::optional<std::string> rel = maven_path(name->get_ref<const std::string&>());
  if (!rel || !is_safe_relative_path(*rel)) return std::nullopt;
  return rel;
}

std::string trimmed_text(const nlohmann::json& document, const char* key) {
  if (!document.is_object()) return {};
  auto it = document.find(key);
  if (it == document.end() || !it->is_string()) return {};
  return trim_copy(it->get_ref<const std::string&>());
}

}  // namespace

std::optional<std::string> maven_path(std::string_view coordinate) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t colon = coordinate.find(':', start);
    parts.push_back(
        coordinate.substr(start, colon == std::string_view::npos ? colon : colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  if (parts.size() < 3) return std::nullopt;
  std::string group(parts[0]);
  for (char& c : group) {
    if (c == '.') c = '/';
  }
  std::string_view artifact = parts[1];
  std::string_view version = parts[2];
  std::string_view classifier = parts.size() >= 4 ? parts[3] : std::string_view();
  std::string_view extension = parts.size() >= 5 ? parts[4] : std::string_view("jar");
  std::string out = group;
  out += '/';
  out += artifact;
  out += '/';
  out += version;
  out += '/';
  out += artifact;
  out += '-';
  out += version;
  if (!classifier.empty()) {
    out += '-';
    out += classifier;
  }
  out += '.';
  out += extension;
  return out;
}

void add_class_path_entry(ClassPath& class_path, fs::path path) {
  std::string text = path_display(path);
  if (!path_exists(path)) return;
  if (!class_path.seen.insert(text).second) return;
  class_path.entries.push_back(std::move(text));
}

Status scan_library_jars(const fs::path& folder, ClassPath& class_path) {
  return for_each_jar(folder, JarKind::Library, [&class_path](const fs::path& jar) {
    std::string text = path_display(jar);
    if (class_path.seen.insert(text).second) class_path.entries.push_back(std::move(text));
  });
}

Result<std::vector<std::string>> build_class_path(const fs::path& version_dir,
                                                  const fs::path& document_path,
                                                  const nlohmann::json& document,
                                                  const platform::HostFacts& host) {
  ClassPath class_path;
  const fs::path libraries_dir = version_dir / kLibrariesFolder;
  static const nlohmann::json kNoRules = nlohmann::json::array();

  if (document.is_object()) {
    auto libraries = document.find("libraries");
    if (libraries != document.end() && libraries->is_array()) {
      for (const nlohmann::json& library : *libraries) {
        if (!library.is_object()) continue;
        auto rules = library.find("rules");
        if (!rules_allow(rules != library.end() ? *rules : kNoRules, nullptr, host)) continue;
        if (std::optional<std::string> rel = library_jar(library)) {
          add_class_path_entry(class_path, libraries_dir / utf8_path(*rel));
        }
      }
    }
  }

  if (class_path.entries.empty()) LAUNCHER_TRY(scan_library_jars(libraries_dir, class_path));

  std::vector<fs::path> game_jars;
  const fs::path document_dir = document_path.parent_path();
  if (!document_dir.empty()) {
    game_jars.push_back(document_dir / kGameJarName);
    fs::path stem = document_path.stem();
    if (valid_text(stem)) {
      stem += ".jar";
      game_jars.push_back(document_dir / stem);
    }
  }
  const fs::path versions_dir = version_dir / kVersionsFolder;
  auto jar_of = [&versions_dir](const std::string& id) {
    return versions_dir / utf8_path(id) / utf8_path(id + ".jar");
  };
  for (const char* key : {"jar", "id"}) {
    std::string id = trimmed_text(document, key);
    if (!id.empty() && is_safe_folder_name(id)) game_jars.push_back(jar_of(id));
  }
  bool found = false;
  for (fs::path& jar : game_jars) {
    found = found || path_exists(jar);
    add_class_path_entry(class_path, std::move(jar));
  }
  // A loader's document without a game jar of its own (and no "jar" naming one) runs the
  // game of the version it inherits from: the nearest ancestor's jar in its own folder.
  // Only then, so that the game's classes are never on the class path twice.
  if (!found) {
    for (const std::string& id : parent_ids(document, version_dir)) {
      fs::path jar = jar_of(id);
      if (!path_exists(jar)) continue;
      add_class_path_entry(class_path, std::move(jar));
      break;
    }
  }
  return std::move(class_path.entries);
}

}  // namespace launcher::game
