// Per-server selection lists in the data directory, and the filter of assemblies by server.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "records/assembly.h"
#include "records/server_profile.h"

namespace launcher {

inline constexpr std::string_view kWriteProfileListMessage =
    "Не удалось записать файл выбора сборок";
inline constexpr std::string_view kDeleteProfileListMessage =
    "Не удалось удалить файл с выбором сборок";

// ASCII letters and digits kept, every other character (each non-ASCII one counting as
// one) turned into "_".
std::string sanitize_file_key(std::string_view text);

// The list file's name: serverName when present (even empty), else name; trimmed,
// lower-cased, sanitised and put into a fixed pattern.
std::string profile_list_file_name(const ServerProfile& profile);

// The server's stored selection; empty when absent or unreadable.
std::vector<std::string> read_profile_list(const ServerProfile& profile);
Status write_profile_list(const ServerProfile& profile, const std::vector<std::string>& list);
Status delete_profile_list(const ServerProfile& profile);

// The entries meant for the server, in their order: those without a profiles list (or with
// an empty one) and those naming the server's name or serverName, compared trimmed and
// lower-cased.
std::vector<AssemblyEntry> filter_assemblies_for_profile(std::vector<AssemblyEntry> entries,
                                                         const ServerProfile& profile);

}  // namespace launcher
