#include "records/profile_lists.h"

#include <algorithm>

#include "core/text.h"
#include "records/data_store.h"

namespace launcher {

namespace {

constexpr std::string_view kListFilePrefix = "assemblies-";
constexpr std::string_view kListFileSuffix = ".json";

bool is_ascii_alnum(char32_t cp) {
  return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9');
}

}  // namespace

std::string sanitize_file_key(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    auto cp = utf8_decode(text, pos);
    out.push_back(cp && is_ascii_alnum(*cp) ? static_cast<char>(*cp) : '_');
  }
  return out;
}

std::string profile_list_file_name(const ServerProfile& profile) {
  const std::string& source = profile.server_name ? *profile.server_name : profile.name;
  std::string name(kListFilePrefix);
  name += sanitize_file_key(keyword_form(source));
  name += kListFileSuffix;
  return name;
}

std::vector<std::string> read_profile_list(const ServerProfile& profile) {
  auto loaded = load_profile_list(profile_list_file_name(profile));
  if (!loaded.ok() || !loaded->has_value()) return {};
  return std::move(**loaded);
}

Status write_profile_list(const ServerProfile& profile, const std::vector<std::string>& list) {
  return with_message(save_profile_list(profile_list_file_name(profile), list),
                      kWriteProfileListMessage);
}

Status delete_profile_list(const ServerProfile& profile) {
  return with_message(remove_data_file(profile_list_file_name(profile)), kDeleteProfileListMessage);
}

std::vector<AssemblyEntry> filter_assemblies_for_profile(std::vector<AssemblyEntry> entries,
                                                         const ServerProfile& profile) {
  std::vector<std::string> keys{keyword_form(profile.name)};
  if (profile.server_name) keys.push_back(keyword_form(*profile.server_name));
  auto meant_for_server = [&](const AssemblyEntry& entry) {
    if (!entry.profiles || entry.profiles->empty()) return true;
    return std::any_of(entry.profiles->begin(), entry.profiles->end(), [&](const auto& name) {
      return std::find(keys.begin(), keys.end(), keyword_form(name)) != keys.end();
    });
  };
  std::vector<AssemblyEntry> kept;
  kept.reserve(entries.size());
  for (auto& entry : entries) {
    if (meant_for_server(entry)) kept.push_back(std::move(entry));
  }
  return kept;
}

}  // namespace launcher
