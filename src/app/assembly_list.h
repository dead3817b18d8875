// The request for a server's optional mods ("assemblies"), shared by the assembly-list
// command and the install.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/endpoints.h"
#include "core/error.h"
#include "platform/http_client.h"
#include "records/assembly.h"
#include "records/server_profile.h"

namespace launcher::app {

// Query keys: the profile's name, then its serverName.
inline constexpr std::string_view kAssemblyProfileQueryKey = "profile";
inline constexpr std::string_view kAssemblyServerQueryKey = "server";
// An object answer holds the list under this key; an array answer is the list itself.
inline constexpr std::string_view kAssemblyListKey = "items";

// The assembly-list address with the profile's query pairs appended (form-encoded):
// the name always, the serverName when it is not blank.
std::string assembly_list_request_url(std::string_view base_url, const ServerProfile& profile);

// The published list, unfiltered. An empty (or blank) assemblies_url gives an empty list
// without a request.
Result<std::vector<AssemblyEntry>> fetch_assembly_list(const platform::HttpClient& client,
                                                       const ServiceEndpoints& endpoints,
                                                       const ServerProfile& profile);

}  // namespace launcher::app
