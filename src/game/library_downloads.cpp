#include "game/library_downloads.h"

#include <algorithm>

#include "core/text.h"
#include "game/class_path.h"
#include "game/jar_scan.h"
#include "game/rules.h"
#include "game/safe_path.h"

namespace launcher::game {

namespace fs = std::filesystem;
using platform::CpuFamily;
using platform::OsFamily;

namespace {

// The word tokens of a lower-cased text, as views into it.
std::vector<std::string_view> platform_tokens(std::string_view lowered) {
  std::vector<std::string_view> tokens;
  tokens.reserve(8);
  std::size_t start = 0;
  for (std::size_t i = 0; i <= lowered.size(); ++i) {
    const char c = i < lowered.size() ? lowered[i] : '\0';
    const bool word = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (word) continue;
    if (i > start) tokens.push_back(lowered.substr(start, i - start));
    start = i + 1;
  }
  return tokens;
}

std::optional<OsFamily> os_of(std::string_view token) {
  if (token == "win" || token == "win32" || token == "win64" || token == "windows") {
    return OsFamily::Windows;
  }
  if (token == "osx" || token == "darwin" || token == "macos") return OsFamily::MacOs;
  if (token == "linux") return OsFamily::Linux;
  return std::nullopt;
}

// The architectures named by the tokens; "x86" or "arm" directly followed by "64"
// name the 64-bit architecture only.
std::vector<CpuFamily> cpus_of(const std::vector<std::string_view>& tokens) {
  std::vector<CpuFamily> found;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const std::string_view t = tokens[i];
    bool next_is_64 = i + 1 < tokens.size() && tokens[i + 1] == "64";
    if (t == "x64" || t == "amd64" || t == "x86_64" || (t == "x86" && next_is_64)) {
      found.push_back(CpuFamily::X86_64);
    } else if (t == "aarch_64" || t == "aarch64" || t == "arm64" || (t == "arm" && next_is_64)) {
      found.push_back(CpuFamily::Arm64);
    } else if (t == "x86" || t == "i386" || t == "i686") {
      found.push_back(CpuFamily::X86);
    } else if (t == "arm" || (t.size() >= 4 && t.starts_with("armv"))) {
      found.push_back(CpuFamily::Arm32);
    }
  }
  return found;
}

// The member's text trimmed, borrowed from the object; empty when it is no text.
std::string_view trimmed_view(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return {};
  return trim_unicode(it->get_ref<const std::string&>());
}

std::string trimmed_member(const nlohmann::json& object, const char* key) {
  return std::string(trimmed_view(object, key));
}

std::optional<std::string_view> hash_member(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return std::string_view(it->get_ref<const std::string&>());
}

std::optional<int64_t> size_member(const nlohmann::json& object) {
  auto it = object.find("size");
  if (it == object.end()) return std::nullopt;
  if (it->is_number_unsigned()) {
    uint64_t value = it->get<uint64_t>();
    if (value > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(value);
  }
  if (it->is_number_integer()) return it->get<int64_t>();
  return std::nullopt;
}

bool non_empty_object(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_object() && !it->empty();
}

}  // namespace

bool natives_classifier_fits(std::string_view text, const platform::HostFacts& host) {
  // Paths are mostly lower-case already: a copy only when there is something to lower.
  std::string lowered;
  if (std::any_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
    lowered.assign(text);
    for (char& c : lowered)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    text = lowered;
  }
  const std::vector<std::string_view> tokens = platform_tokens(text);
  if (tokens.empty()) return true;

  bool host_os = false;
  bool other_os = false;
  for (std::string_view token : tokens) {
    if (std::optional<OsFamily> os = os_of(token)) (*os == host.os ? host_os : other_os) = true;
  }
  if (other_os && !host_os) return false;

  bool host_cpu = false;
  bool other_cpu = false;
  for (CpuFamily cpu : cpus_of(tokens)) (cpu == host.cpu ? host_cpu : other_cpu) = true;
  return host_cpu || !other_cpu;
}

DownloadEntries drop_unfit_natives(DownloadEntries entries, const platform::HostFacts& host) {
  // Kept entries move down in place: a list of thousands is neither copied nor reallocated.
  std::size_t kept = 0;
  for (nlohmann::json& entry : entries) {
    if (!entry.is_object()) continue;
    const std::string_view path = trimmed_view(entry, "path");
    if (path.empty() || natives_classifier_fits(path, host)) {
      if (&entries[kept] != &entry) entries[kept] = std::move(entry);
      ++kept;
    }
  }
  entries.resize(kept);
  return entries;
}

std::optional<std::string> find_version_json_entry(const DownloadEntries& entries,
                                                   const ProfileFields& profile) {
  const std::string loader = keyword_form(profile.loader.value_or(""));
  const std::string game = keyword_form(profile.game_version.value_or(""));
  std::optional<std::string> fallback;
  for (const nlohmann::json& entry : entries) {
    if (!entry.is_object()) return std::nullopt;
    auto path = entry.find("path");
    if (path == entry.end() || !path->is_string()) return std::nullopt;
    std::string name = keyword_form(path->get_ref<const std::string&>());
    if (name.find(kVersionDocumentMarker) == std::string::npos || !name.ends_with(".json")) {
      continue;
    }
    auto url_member = entry.find("url");
    if (url_member == entry.end() || !url_member->is_string()) return std::nullopt;
    std::string url = trim_copy(url_member->get_ref<const std::string&>());
    if (url.empty()) continue;
    if (!loader.empty() && name.find(loader) != std::string::npos &&
        (game.empty() || name.find(game) != std::string::npos)) {
      return url;
    }
    if (!fallback) fallback = std::move(url);
  }
  return fallback;
}

std::optional<std::string> find_parent_document_entry(const DownloadEntries& entries,
                                                      std::string_view id) {
  if (id.empty() || !is_safe_folder_name(id)) return std::nullopt;
  const std::string file = std::string(id) + ".json";
  for (const nlohmann::json& entry : entries) {
    if (!entry.is_object()) continue;
    std::string path = trimmed_member(entry, "path");
    std::replace(path.begin(), path.end(), '\\', '/');
    std::vector<std::string_view> parts;
    std::string_view rest = path;
    while (!rest.empty()) {
      size_t slash = rest.find('/');
      std::string_view part = rest.substr(0, slash);
      if (!part.empty() && part != ".") parts.push_back(part);
      rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    const size_t n = parts.size();
    if (n < 3 || parts[n - 3] != kVersionsFolder || parts[n - 2] != id || parts[n - 1] != file)
      continue;
    std::string url = trimmed_member(entry, "url");
    if (!url.empty()) return url;
  }
  return std::nullopt;
}

void download_entry_json(std::unordered_set<std::string>& seen, DownloadEntries& entries,
                         std::string_view path, std::string_view url,
                         std::optional<std::string_view> sha256, std::optional<int64_t> size,
                         std::optional<std::string_view> sha1) {
  std::string p = trim_copy(path);
  std::string u = trim_copy(url);
  if (u.empty() || p.empty() || seen.count(p) != 0) return;
  nlohmann::json entry = {{"path", p}, {"url", u}};
  for (auto [key, digest] : {std::pair{"sha256", sha256}, std::pair{"sha1", sha1}}) {
    if (!digest) continue;
    std::string hash = to_lower_ascii(trim_unicode(*digest));
    if (!hash.empty()) entry[key] = std::move(hash);
  }
  if (size && *size > 0) entry["size"] = *size;
  seen.insert(std::move(p));
  entries.push_back(std::move(entry));
}

std::optional<std::string> logging_config_path(const nlohmann::json& document) {
  if (!document.is_object() || !non_empty_object(document, "logging") ||
      !non_empty_object(document["logging"], "client")) {
    return std::nullopt;
  }
  const nlohmann::json& client = document["logging"]["client"];
  auto file = client.find("file");
  if (file == client.end() || !file->is_object()) return std::nullopt;
  std::string file_id = trimmed_member(*file, "id");
  if (file_id.empty() || !is_safe_folder_name(file_id)) return std::nullopt;
  return std::string(kLoggingConfigFolder) + file_id;
}

std::vector<ClassifierNatives> classifier_natives(const nlohmann::json& document,
                                                  const platform::HostFacts& host) {
  std::vector<ClassifierNatives> found;
  if (!document.is_object()) return found;
  auto libraries = document.find("libraries");
  if (libraries == document.end() || !libraries->is_array()) return found;
  static const nlohmann::json kNoRules = nlohmann::json::array();
  const std::string bits =
      host.cpu == CpuFamily::X86_64 || host.cpu == CpuFamily::Arm64 ? "64" : "32";
  for (const nlohmann::json& library : *libraries) {
    if (!library.is_object() || !non_empty_object(library, "natives")) continue;
    auto rules = library.find("rules");
    if (!rules_allow(rules != library.end() ? *rules : kNoRules, nullptr, host)) continue;
    std::string classifier = trimmed_member(library["natives"], host.rule_os_name.c_str());
    if (classifier.empty()) continue;
    for (size_t at; (at = classifier.find("${arch}")) != std::string::npos;)
      classifier.replace(at, 7, bits);

    ClassifierNatives natives;
    const nlohmann::json* source = nullptr;
    if (non_empty_object(library, "downloads") &&
        non_empty_object(library["downloads"], "classifiers")) {
      // The listed classifiers are all the library has.
      const nlohmann::json& classifiers = library["downloads"]["classifiers"];
      auto entry = classifiers.find(classifier);
      if (entry == classifiers.end() || !entry->is_object()) continue;
      source = &*entry;
    }
    if (source != nullptr) {
      natives.path = trimmed_member(*source, "path");
      natives.url = trimmed_member(*source, "url");
    } else {
      // Older documents name only the library; its natives jar sits beside it.
      std::string name = trimmed_member(library, "name");
      if (std::count(name.begin(), name.end(), ':') != 2) continue;
      std::optional<std::string> rel = maven_path(name + ":" + classifier);
      if (!rel) continue;
      natives.path = *rel;
      std::string base = trimmed_member(library, "url");
      if (!base.empty()) {
        if (!base.ends_with('/')) base.push_back('/');
        natives.url = base + *rel;
      }
      source = &library;
    }
    if (natives.path.empty() || !is_safe_relative_path(natives.path)) continue;
    if (auto sha256 = hash_member(*source, "sha256")) natives.sha256 = std::string(*sha256);
    if (auto sha1 = hash_member(*source, "sha1")) natives.sha1 = std::string(*sha1);
    natives.size = size_member(*source);
    auto extract = library.find("extract");
    if (extract != library.end() && extract->is_object()) {
      auto exclude = extract->find("exclude");
      if (exclude != extract->end() && exclude->is_array()) {
        for (const nlohmann::json& prefix : *exclude)
          if (prefix.is_string() && !prefix.get_ref<const std::string&>().empty())
            natives.exclude.push_back(prefix.get<std::string>());
      }
    }
    found.push_back(std::move(natives));
  }
  return found;
}

namespace {

// The document's own game jar, in the folder of its own id.
void add_game_jar(std::unordered_set<std::string>& seen, DownloadEntries& entries,
                  const nlohmann::json& document) {
  if (!document.is_object()) return;
  // Version ids become folder and file names; one that leaves its folder gets no entry.
  const std::string id = trimmed_member(document, "id");
  if (!non_empty_object(document, "downloads") || id.empty() || !is_safe_folder_name(id)) return;
  const nlohmann::json& downloads = document["downloads"];
  auto client = downloads.find("client");
  if (client == downloads.end() || !client->is_object()) return;
  std::string path = std::string(kVersionsFolder) + "/" + id + "/" + id + ".jar";
  download_entry_json(seen, entries, path, trimmed_member(*client, "url"),
                      hash_member(*client, "sha256"), size_member(*client),
                      hash_member(*client, "sha1"));
}

void add_logging_config(std::unordered_set<std::string>& seen, DownloadEntries& entries,
                        const nlohmann::json& document) {
  std::optional<std::string> path = logging_config_path(document);
  if (!path) return;
  const nlohmann::json& file = document["logging"]["client"]["file"];
  download_entry_json(seen, entries, *path, trimmed_member(file, "url"),
                      hash_member(file, "sha256"), size_member(file), hash_member(file, "sha1"));
}

void add_libraries(std::unordered_set<std::string>& seen, DownloadEntries& entries,
                   const nlohmann::json& document, const platform::HostFacts& host) {
  auto libraries = document.find("libraries");
  if (libraries == document.end() || !libraries->is_array()) return;
  for (const nlohmann::json& library : *libraries) {
    if (!library.is_object() || library.empty()) continue;
    std::string path;
    std::string url;
    const nlohmann::json* source = &library;
    if (non_empty_object(library, "downloads") && library["downloads"].contains("artifact") &&
        library["downloads"]["artifact"].is_object()) {
      const nlohmann::json& artifact = library["downloads"]["artifact"];
      if (artifact.empty()) continue;
      std::string rel = trimmed_member(artifact, "path");
      if (rel.empty() || !is_safe_relative_path(rel)) continue;
      path = std::string(kLibrariesFolder) + "/" + rel;
      url = trimmed_member(artifact, "url");
      source = &artifact;
    } else {
      auto base = library.find("url");
      auto name = library.find("name");
      if (base == library.end() || !base->is_string()) continue;
      if (name == library.end() || !name->is_string()) continue;
      std::optional<std::string> rel =
          maven_path(trim_unicode(name->get_ref<const std::string&>()));
      if (!rel || !is_safe_relative_path(*rel)) continue;
      path = std::string(kLibrariesFolder) + "/" + *rel;
      url = trim_copy(base->get_ref<const std::string&>());
      if (!url.ends_with('/')) url.push_back('/');
      url += *rel;
    }
    if (!natives_classifier_fits(path, host)) continue;
    download_entry_json(seen, entries, path, url, hash_member(*source, "sha256"),
                        size_member(*source), hash_member(*source, "sha1"));
  }
}

void add_classifier_natives(std::unordered_set<std::string>& seen, DownloadEntries& entries,
                            const nlohmann::json& document, const platform::HostFacts& host) {
  for (const ClassifierNatives& natives : classifier_natives(document, host)) {
    download_entry_json(seen, entries, std::string(kLibrariesFolder) + "/" + natives.path,
                        natives.url, natives.sha256, natives.size, natives.sha1);
  }
}

Status collect(DownloadEntries& entries, const nlohmann::json& merged,
               const std::vector<const nlohmann::json*>& chain, const platform::HostFacts& host) {
  if (!merged.is_object()) return Error("Документ версии не является объектом JSON");
  std::unordered_set<std::string> seen;
  for (const nlohmann::json& entry : entries) {
    if (!entry.is_object()) continue;
    std::string path = trimmed_member(entry, "path");
    if (!path.empty()) seen.insert(std::move(path));
  }
  for (const nlohmann::json* document : chain) add_game_jar(seen, entries, *document);
  add_logging_config(seen, entries, merged);
  add_libraries(seen, entries, merged, host);
  add_classifier_natives(seen, entries, merged, host);
  return ok_status();
}

}  // namespace

Status collect_library_downloads(DownloadEntries& entries, const nlohmann::json& document,
                                 const platform::HostFacts& host) {
  return collect(entries, document, {&document}, host);
}

Status collect_version_downloads(DownloadEntries& entries, const nlohmann::json& merged,
                                 const std::vector<nlohmann::json>& chain,
                                 const platform::HostFacts& host) {
  std::vector<const nlohmann::json*> documents;
  documents.reserve(chain.size());
  for (const nlohmann::json& document : chain) documents.push_back(&document);
  return collect(entries, merged, documents, host);
}

Status scan_natives_jars(const fs::path& folder, std::vector<fs::path>& jars) {
  return for_each_jar(folder, JarKind::Natives,
                      [&jars](const fs::path& jar) { jars.push_back(jar); });
}

}  // namespace launcher::game
