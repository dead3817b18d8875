// File policies, scopes and the one normalised form of an instance path.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace launcher::sync {

enum class FilePolicy : std::uint8_t { Managed, InstallOnce, Preserve };

// A policy word of a document; none for no text or an unknown word.
std::optional<FilePolicy> parse_file_policy(const std::optional<std::string>& text);
std::optional<FilePolicy> parse_file_policy(std::string_view text);

// The two folders a file can live under: the profile's version folder ("assembly")
// and its instance folder ("game").
enum class Scope : std::uint8_t { Assembly, Game };

std::string_view scope_word(Scope scope);
std::optional<Scope> parse_scope_word(std::string_view word);  // exact match only

// The words the sync state and log lines use for the two planned modes.
inline constexpr std::string_view kManagedWord = "managed";
inline constexpr std::string_view kSeedWord = "seed";
inline std::string_view mode_word(bool install_once) {
  return install_once ? kSeedWord : kManagedWord;
}

// Trimmed, "\" turned into "/", empty and "." components dropped, each component
// trimmed, joined with "/". ".." components stay.
std::string normalize_sync_path(std::string_view text);
// Already in that form: ASCII without white space or "\", no empty or "." component.
// Nearly every path a document or a record names is, and skips the trimming.
bool is_normal_sync_path(std::string_view text);

// The normalised path when it stays inside its folder and every component is a name
// Windows can hold; otherwise an error naming the path. Nothing outside input decides
// where a file goes without passing here.
Result<std::string> safe_relative_path(std::string_view text);
// The same in place: on success `path` holds the safe path (a path already in normal form
// is kept as it is, without a copy); on failure it is left as it was.
Status make_safe_relative_path(std::string& path);

}  // namespace launcher::sync
