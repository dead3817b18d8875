#include "game/version_folders.h"

#include <curl/curl.h>

#include "core/text.h"

namespace launcher::game {

namespace {

bool kept_in_segment(char32_t cp) {
  return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9') ||
         cp == '-' || cp == '.' || cp == '_';
}

// The path of an absolute URL as its parser gives it, percent-encoded.
std::optional<std::string> url_path(std::string_view url) {
  CURLU* handle = curl_url();
  if (handle == nullptr) return std::nullopt;
  std::optional<std::string> out;
  std::string text(url);
  if (curl_url_set(handle, CURLUPART_URL, text.c_str(),
                   CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE) == CURLUE_OK) {
    char* path = nullptr;
    if (curl_url_get(handle, CURLUPART_PATH, &path, 0) == CURLUE_OK && path != nullptr) {
      out = std::string(path);
    }
    curl_free(path);
  }
  curl_url_cleanup(handle);
  return out;
}

}  // namespace

std::string folder_segment(std::string_view name) {
  std::string_view trimmed = trim_unicode(name);
  if (trimmed.empty()) return "default";
  std::string out;
  size_t pos = 0;
  while (pos < trimmed.size()) {
    std::optional<char32_t> cp = utf8_decode(trimmed, pos);
    out.push_back(cp && kept_in_segment(*cp) ? static_cast<char>(*cp) : '_');
  }
  // One pass collapses every run, so no second round is needed.
  std::string collapsed;
  for (char c : out) {
    if (c == '_' && !collapsed.empty() && collapsed.back() == '_') continue;
    collapsed.push_back(c);
  }
  // "." and ".." would name the common folder or its parent.
  if (collapsed.find_first_not_of('.') == std::string::npos) return "_";
  return collapsed;
}

std::filesystem::path version_dir_in_root(const std::filesystem::path& game_dir,
                                          const ProfileFields& profile) {
  return game_dir / kVersionsRootFolder / kCommonFolder / folder_segment(profile.name);
}

std::filesystem::path version_dir_in_alt_root(const std::filesystem::path& game_dir,
                                              const ProfileFields& profile) {
  return game_dir / kInstancesRootFolder / kCommonFolder / folder_segment(profile.name);
}

std::string build_relative_path(const ProfileFields& profile, std::string_view file_path) {
  std::string_view rel = trim_unicode(file_path);
  while (!rel.empty() && rel.front() == '/') rel.remove_prefix(1);
  if (!profile.build_url) return std::string(rel);
  std::optional<std::string> path = url_path(*profile.build_url);
  if (!path) return std::string(rel);
  std::string_view base = *path;
  while (!base.empty() && base.front() == '/') base.remove_prefix(1);
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  if (!base.empty() && rel.size() > base.size() && rel.substr(0, base.size()) == base &&
      rel[base.size()] == '/') {
    rel.remove_prefix(base.size() + 1);
  }
  return std::string(rel);
}

Status remove_path_if_exists(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return ok_status();
  std::filesystem::remove_all(path, ec);
  return with_error_context(status_from(ec), ErrorContext::Remove, path);
}

}  // namespace launcher::game
