#include "app/assembly_commands.h"

#include "app/commands.h"
#include "app/content_commands.h"
#include "app/service_json.h"
#include "app/state.h"
#include "core/text.h"
#include "platform/url_query.h"
#include "records/profile_lists.h"

namespace launcher::app {

std::string assembly_status_message(long status) {
  return "Список сборок: сервис ответил с кодом HTTP " + std::to_string(status);
}

Result<std::vector<AssemblyEntry>> fetch_assembly_list(const platform::HttpClient& client,
                                                       const ServiceEndpoints& endpoints,
                                                       const ServerProfile& profile) {
  const std::string configured = trim_copy(endpoints.assemblies_url);
  if (configured.empty()) return std::vector<AssemblyEntry>();

  platform::QueryPairs pairs = {{kProfileKey, profile.name}};
  if (profile.server_name && !is_blank(*profile.server_name))
    pairs.emplace_back(kAssemblyServerQueryKey, *profile.server_name);
  auto url = platform::url_with_query(configured, pairs);
  if (!url.ok())
    return with_message(Result<std::vector<AssemblyEntry>>(std::move(url).error()),
                        std::string(kAssemblyUrlMessage) + configured);

  platform::HttpRequest request;
  request.url = *url;
  request.headers = {{"Accept", "application/json"}};
  std::optional<long> answered;
  auto response = send_collecting(client, request, answered);
  if (answered && (*answered < 200 || *answered >= 300))
    return Error(assembly_status_message(*answered));
  if (!response.ok()) {
    if (answered)
      return with_message(Result<std::vector<AssemblyEntry>>(std::move(response).error()),
                          kAssemblyBodyMessage);
    return with_error_context(Result<std::vector<AssemblyEntry>>(std::move(response).error()),
                              ErrorContext::AssemblyRequest, *url);
  }
  auto parsed = parse_json_document(response->body);
  if (!parsed.ok())
    return with_message(Result<std::vector<AssemblyEntry>>(std::move(parsed).error()),
                        kAssemblyBodyMessage);

  const nlohmann::json* list = &*parsed;
  if (parsed->is_object())
    if (auto found = parsed->find(kListKey); found != parsed->end()) list = &*found;
  if (!list->is_array()) return Error(std::string(kAssemblyListMessage));
  return with_message(read_assembly_list(*list), kAssemblyListMessage);
}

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
