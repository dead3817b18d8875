// A server's optional assemblies with the player's stored choice, and storing a new choice.
// The list request serves the install flow too.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/endpoints.h"
#include "core/error.h"
#include "desktop/app.h"
#include "platform/http_client.h"
#include "records/assembly.h"
#include "records/server_profile.h"

namespace launcher::app {

// Query key of the server's serverName; its name goes under kProfileKey.
inline constexpr std::string_view kAssemblyServerQueryKey = "server";
inline constexpr std::string_view kAssemblyUrlMessage = "Неверный адрес списка сборок: ";
inline constexpr std::string_view kAssemblyBodyMessage =
    "Не удалось прочитать ответ со списком сборок";
inline constexpr std::string_view kAssemblyListMessage = "Список сборок имеет неверный вид";

// The status error of the list request.
std::string assembly_status_message(long status);

// The published list (unfiltered) for the profile; empty, without a request, when
// `assemblies_url` is blank. The profile's name and, when not blank, its serverName are
// appended as query pairs, encoded so that neither can change the address.
Result<std::vector<AssemblyEntry>> fetch_assembly_list(const platform::HttpClient& client,
                                                       const ServiceEndpoints& endpoints,
                                                       const ServerProfile& profile);

// "fetch_assemblies": the profile under kProfileKey; answers the entries meant for it with
// the stored selection.
Result<std::string> fetch_assemblies_command(const desktop::CommandRequest& request);
// "save_assembly_selection": the profile and the selection (kSelectionKey), stored as given.
Result<std::string> save_assembly_selection_command(const desktop::CommandRequest& request);

}  // namespace launcher::app
