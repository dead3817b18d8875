// The news and server-list requests. Server statuses come from an outside status service,
// probed a few at a time under a short time limit and cached per address.
#pragma once

#include <chrono>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "desktop/runtime.h"
#include "records/news_item.h"
#include "records/server_profile.h"
#include "shell/state.h"

namespace launcher::account {

inline constexpr std::string_view kNewsListMessage = "Не удалось прочитать список новостей";
inline constexpr std::string_view kServerListMessage = "Не удалось прочитать список серверов";

// Keys under which a service document may hold its list, tried in this order.
inline constexpr std::string_view kListKey = "items";
inline constexpr std::string_view kSecondListKey = "data";

// The status service: its address (the variable may replace it), query keys and reply keys.
inline constexpr std::string_view kStatusServiceUrl =
    "https://api.plovark.ru/api/v1/launcher/servers/status";
inline constexpr std::string_view kStatusServiceUrlVariable = "SERVER_STATUS_URL";
inline constexpr std::string_view kStatusHostKey = "host";
inline constexpr std::string_view kStatusPortKey = "port";
inline constexpr std::string_view kStatusPlayersKey = "players";
inline constexpr std::string_view kStatusMaxKey = "max";

// A cached status is used while its age in whole seconds is at most this.
inline constexpr std::int64_t kStatusFreshSeconds = 2030;

struct StatusProbeOptions {
  std::string url;
  // Probes in flight at once within one server-list call.
  std::size_t parallelism = 4;
  // Bound on each probe; a probe that runs out reports the server offline.
  std::chrono::milliseconds time_limit{5000};
};

// The status service's address from the environment, else the built-in one.
StatusProbeOptions default_status_probe_options();

// Asks the status service about one address; any failure gives the offline status with
// absent counts. `stored_at` is left unset.
shell::ServerStatus probe_server_status(const platform::HttpClient& client, std::string_view host,
                                        std::string_view port, const StatusProbeOptions& options);

// What the probe makes of the status service's answer (status and whole body).
shell::ServerStatus read_status_answer(long http_status, std::string_view body);

// The news and server lists in a service document, as the commands read them.
Result<std::vector<NewsItem>> news_from_document(const nlohmann::json& document);
Result<std::vector<ServerProfile>> servers_from_document(const nlohmann::json& document);

Result<std::vector<NewsItem>> fetch_news(shell::AppState& state);

// The service's server list in its order, each server's address normalised and its online
// state and counts filled from a fresh cached status or a new probe. A failed probe is
// cached as offline like any other status. The probes run on `runtime`'s workers.
Result<std::vector<ServerProfile>> fetch_servers(shell::AppState& state,
                                                 const StatusProbeOptions& options,
                                                 desktop::Runtime& runtime);

}  // namespace launcher::account
