// The player's optional mods: chosen assembly entries planned into the instance's
// "mods" folder under the built-in "optional-mods" group.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "records/assembly.h"
#include "sync/groups.h"
#include "sync/log_sink.h"
#include "sync/plan.h"

namespace launcher::sync {

inline constexpr std::string_view kOptionalModSourcePrefix = "optional-mod:";

std::set<std::string> selected_mod_set(const std::vector<std::string>& selection);

std::vector<AssemblyEntry> filter_selected_assemblies(const std::vector<AssemblyEntry>& entries,
                                                      const std::set<std::string>& selected);

Result<NamedGroup> default_optional_mods_group();

Status plan_optional_mod_files(PlanMap& plan, const std::filesystem::path& instance_folder,
                               const std::vector<AssemblyEntry>& selected, const SyncIndex& index,
                               const LogSink& log);

// Trimmed, lower-cased, blanks dropped, in order.
std::vector<std::string> normalize_selection(const std::vector<std::string>& selection);

}  // namespace launcher::sync
