#include "app/assembly_commands.h"

#include "app/assembly_list.h"
#include "app/commands.h"
#include "app/content_commands.h"
#include "app/state.h"
#include "records/profile_lists.h"

namespace launcher::app {

// The service's keys are the front end's and the server list's.
static_assert(kAssemblyProfileQueryKey == kProfileKey);
static_assert(kAssemblyListKey == kListKey);

Result<std::string> fetch_assemblies_command(const desktop::CommandRequest& request) {
  LAUNCHER_TRY_ASSIGN(ServerProfile profile, request.record_arg<ServerProfile>(
                                                 kProfileKey, from_json_value<ServerProfile>));
  LAUNCHER_TRY_ASSIGN(auto state, request.state_arg<AppState>(kStateKey));
  LAUNCHER_TRY_ASSIGN(std::vector<AssemblyEntry> entries,
                      fetch_assembly_list(*state->client, state->endpoints, profile));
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

}  // namespace launcher::app
