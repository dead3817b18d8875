// The request for a server's optional mods ("assemblies"), shared by the assembly-list
// command and the install.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "platform/http_client.h"
#include "records/assembly.h"
#include "records/server_profile.h"
#include "shell/endpoints.h"

namespace launcher::account {

// Query keys: the profile's name, then its serverName.
inline constexpr std::string_view kAssemblyProfileQueryKey = "profile";
inline constexpr std::string_view kAssemblyServerQueryKey = "server";
// An object answer holds the list under this key; an array answer is the list itself.
inline constexpr std::string_view kAssemblyListKey = "items";

inline constexpr std::string_view kAssemblyUrlMessage = "Неверный адрес списка сборок: ";
inline constexpr std::string_view kAssemblyBodyMessage =
    "Не удалось прочитать ответ со списком сборок";
inline constexpr std::string_view kAssemblyListMessage = "Список сборок пришёл в неверном виде";

// The status error of the list request.
std::string assembly_status_message(long status);

// The published list, unfiltered; empty, without a request, when `assemblies_url` is blank.
// The profile's name and, when not blank, its serverName are appended as query pairs after
// any query the address has, encoded so that neither can change the address. Fails with
// kAssemblyUrlMessage and the address when it does not parse, under the assembly request
// context (naming the full address) when the request cannot be sent, with
// assembly_status_message for a status outside 200..299, kAssemblyBodyMessage for a body
// that is not JSON and kAssemblyListMessage for one that holds no readable list.
Result<std::vector<AssemblyEntry>> fetch_assembly_list(const platform::HttpClient& client,
                                                       const shell::ServiceEndpoints& endpoints,
                                                       const ServerProfile& profile);

// What fetch_assembly_list makes of a 2xx answer's whole body.
Result<std::vector<AssemblyEntry>> read_assembly_answer(std::string_view body);

}  // namespace launcher::account
