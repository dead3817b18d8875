/*
 * Turns a configured address and a server profile into one request, and its answer into assembly
 * entries. fetch_assembly_list builds the address, sends through send_collecting and picks its
 * error by how far the exchange got. A 2xx body goes on to read_assembly_answer, which needs no
 * connection and can be called alone.
 */
#include "account/assembly_list.h"

#include "account/service_json.h"
#include "core/text.h"
#include "platform/url_query.h"

namespace launcher::account {

std::string assembly_status_message(long status) {
  return "Список сборок: сервис ответил с кодом HTTP " + std::to_string(status);
}

Result<std::vector<AssemblyEntry>> fetch_assembly_list(const platform::HttpClient& client,
                                                       const shell::ServiceEndpoints& endpoints,
                                                       const ServerProfile& profile) {
  const std::string configured = trim_copy(endpoints.assemblies_url);
  if (configured.empty()) return std::vector<AssemblyEntry>();

  platform::QueryPairs pairs = {{kAssemblyProfileQueryKey, profile.name}};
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
  // The status is judged before the transfer result: a 404 whose body breaks off midway is still
  // reported as a 404, not as an unreadable body.
  if (answered && !platform::is_http_success(*answered))
    return Error(assembly_status_message(*answered));
  if (!response.ok()) {
    // A 2xx head did arrive, so what failed was the rest of the answer, and naming the address
    // would not help.
    if (answered)
      return with_message(Result<std::vector<AssemblyEntry>>(std::move(response).error()),
                          kAssemblyBodyMessage);
    return with_error_context(Result<std::vector<AssemblyEntry>>(std::move(response).error()),
                              ErrorContext::AssemblyRequest, *url);
  }
  return read_assembly_answer(response->body);
}

Result<std::vector<AssemblyEntry>> read_assembly_answer(std::string_view body) {
  auto parsed = parse_json_document(body);
  if (!parsed.ok())
    return with_message(Result<std::vector<AssemblyEntry>>(std::move(parsed).error()),
                        kAssemblyBodyMessage);

  const nlohmann::json* list = &*parsed;
  // An object without the key leaves `list` on the object itself, which the array test below then
  // refuses, as it does {"items": null}. The pointer looks into `parsed`, which must stay alive
  // while it is used.
  if (parsed->is_object())
    if (auto found = parsed->find(kAssemblyListKey); found != parsed->end()) list = &*found;
  if (!list->is_array()) return Error(std::string(kAssemblyListMessage));
  return with_message(read_assembly_list(*list), kAssemblyListMessage);
}

}  // namespace launcher::account
