#include "commands/assembly_commands.h"

#include "account/assembly_list.h"
#include "account/content.h"
#include "commands/commands.h"
#include "records/profile_lists.h"
#include "shell/state.h"

namespace launcher::commands {

// The service's keys are the front end's and the server list's.
static_assert(account::kAssemblyProfileQueryKey == kProfileKey);
static_assert(account::kAssemblyListKey == account::kListKey);

Result<std::string> fetch_assemblies_command(const desktop::CommandRequest& request) {
  LAUNCHER_TRY_ASSIGN(ServerProfile profile, request.record_arg<ServerProfile>(
                                                 kProfileKey, from_json_value<ServerProfile>));
  LAUNCHER_TRY_ASSIGN(auto state, request.state_arg<shell::AppState>(kStateKey));
  LAUNCHER_TRY_ASSIGN(std::vector<AssemblyEntry> entries,
                      account::fetch_assembly_list(*state->client, state->endpoints, profile));
  AssemblyListing listing{filter_assemblies_for_profile(std::move(entries), profile),
                          read_profile_list(profile)};
  return to_json_compact(listing);
}

Result<std::string> save_assembly_selection_command(const desktop::CommandRequest& request) {
  LAUNCHER_TRY_ASSIGN(ServerProfile profile, request.record_arg<ServerProfile>(
                                                 kProfileKey, from_json_value<ServerProfile>));
  LAUNCHER_TRY_ASSIGN(std::vector<std::string> selection, request.text_list_arg(kSelectionKey));
  LAUNCHER_TRY(write_profile_list(profile, selection));
  return std::string("null");
}

}  // namespace launcher::commands
