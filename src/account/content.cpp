/*
 * Reads news and server lists out of service documents and gives each server a current online
 * state. fetch_servers settles addresses, takes fresh statuses from the registry, groups the
 * remaining servers by address, probes those groups in parallel and finally copies the statuses
 * into the records. The registry in the application state outlives a call and is locked separately
 * for each access, never across a probe. run_on_runtime returns only when all its jobs are done,
 * which is what lets the jobs write to fetch_servers' locals by reference.
 */
#include "account/content.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

#include "account/service_json.h"
#include "core/text.h"
#include "game/server_address.h"
#include "platform/url_query.h"
#include "shell/endpoints.h"

namespace launcher::account {

namespace {

// Null stands for both a non-object document and a missing key; a member whose value is JSON null
// still gives a non-null pointer. The pointer is valid only as long as the document.
const nlohmann::json* member(const nlohmann::json& document, std::string_view key) {
  if (!document.is_object()) return nullptr;
  auto found = document.find(key);
  return found == document.end() ? nullptr : &*found;
}

// The first member of these keys that the object holds, whatever its value.
const nlohmann::json* first_member(const nlohmann::json& document,
                                   std::initializer_list<std::string_view> keys) {
  for (std::string_view key : keys)
    if (const nlohmann::json* found = member(document, key)) return found;
  return nullptr;
}

// The list in a server-list document: the document itself, else an array under either list
// key; else none.
const nlohmann::json* server_list_in(const nlohmann::json& document) {
  if (document.is_array()) return &document;
  // A key that holds something other than an array is passed over, so {"items": null, "data": []}
  // yields the array under the second key.
  for (std::string_view key : {kListKey, kSecondListKey})
    if (const nlohmann::json* list = member(document, key); list && list->is_array()) return list;
  return nullptr;
}

// The JSON array form keeps host and port apart whatever characters they hold, since quotes inside
// them are escaped; plain joining could give two addresses one key.
std::string address_key(const game::ServerAddress& address) {
  return nlohmann::json::array({address.host, address.port}).dump();
}

// The cast drops fractions, so an age of 2030.9 seconds counts as 2030 and is still fresh. A
// status stored after `now` was taken has a negative age and is fresh too.
bool is_fresh(const shell::ServerStatus& status, std::chrono::steady_clock::time_point now) {
  return std::chrono::duration_cast<std::chrono::seconds>(now - status.stored_at).count() <=
         kStatusFreshSeconds;
}

// Runs job(i) for every i below `count`, at most `parallelism` at once: on the runtime's
// workers and on the calling thread, which takes its share too, so that the call finishes
// even when no worker can start or every worker is busy. A job that throws still counts as
// done. A worker that starts after the last job was taken leaves at once, touching nothing.
template <typename Job>
void run_on_runtime(desktop::Runtime& runtime, std::size_t count, std::size_t parallelism,
                    const Job& job) {
  // Held by shared_ptr because a helper may first run after the call has returned; it still has to
  // read `next` to learn that nothing is left.
  struct Shared {
    std::mutex mutex;
    std::condition_variable finished;
    std::size_t done = 0;
    std::atomic<std::size_t> next{0};
  };
  if (count == 0) return;
  auto shared = std::make_shared<Shared>();
  auto worker = [shared, count, &job] {
    // fetch_add hands each index to exactly one thread. `job` is a reference to the caller's
    // object and is touched only for an index below `count`, which the caller is still waiting
    // for.
    for (std::size_t i; (i = shared->next.fetch_add(1)) < count;) {
      try {
        job(i);
      } catch (...) {
      }
      // Counting under the mutex keeps the last notification from falling between the waiter's
      // test and its sleep, and makes the job's writes visible to the caller once it wakes.
      std::lock_guard lock(shared->mutex);
      if (++shared->done == count) shared->finished.notify_all();
    }
  };
  // The calling thread is one of the permitted number: 10 jobs at parallelism 4 start 3 helpers.
  // Parallelism 0 acts as 1, giving no helpers, and the early return for a zero count keeps the
  // subtraction from wrapping.
  const std::size_t helpers = std::min(count, std::max<std::size_t>(1, parallelism)) - 1;
  for (std::size_t w = 0; w < helpers; ++w) {
    try {
      runtime.spawn(worker);
    } catch (const std::exception&) {
      break;  // the calling thread does the rest
    }
  }
  worker();
  std::unique_lock lock(shared->mutex);
  // The caller's own worker() ends when no index is left to take, but helpers may still be running
  // theirs, so the wait is on `done` and not on `next`.
  shared->finished.wait(lock, [&] { return shared->done == count; });
}

}  // namespace

StatusProbeOptions default_status_probe_options() {
  StatusProbeOptions options;
  options.url =
      shell::env_value(kStatusServiceUrlVariable).value_or(std::string(kStatusServiceUrl));
  return options;
}

shell::ServerStatus probe_server_status(const platform::HttpClient& client, std::string_view host,
                                        std::string_view port, const StatusProbeOptions& options) {
  shell::ServerStatus offline;
  auto url =
      platform::url_with_query(options.url, {{kStatusHostKey, host}, {kStatusPortKey, port}});
  if (!url.ok()) return offline;
  platform::HttpRequest request;
  request.url = std::move(url).value();
  request.timeout = options.time_limit;
  auto response = client.send(request);
  if (!response.ok()) return offline;
  return read_status_answer(response->status, response->body);
}

shell::ServerStatus read_status_answer(long http_status, std::string_view body) {
  shell::ServerStatus offline;
  if (!platform::is_http_success(http_status)) return offline;
  auto parsed = parse_json_document(body);
  if (!parsed.ok()) return offline;
  const nlohmann::json& document = *parsed;

  shell::ServerStatus status;
  const nlohmann::json* online = member(document, "online");
  // Only a JSON true means online; "true" or 1 does not. The counts below are read independently
  // of this flag.
  status.online = online != nullptr && online->is_boolean() && online->get<bool>();
  const nlohmann::json* players = member(document, kStatusPlayersKey);
  // A "players" value that is no object is treated as missing, so {"players": 5, "playersOnline":
  // 7} takes its count from the flat key.
  if (players != nullptr && !players->is_object()) players = nullptr;
  // A present but unusable entry does not fall back to the next key.
  const nlohmann::json* count = players ? member(*players, "online") : nullptr;
  if (count == nullptr) count = first_member(document, {"playersOnline", "players_online"});
  const nlohmann::json* max = players ? member(*players, kStatusMaxKey) : nullptr;
  if (max == nullptr) max = first_member(document, {"playersMax", "players_max"});
  status.online_count = game::parse_port_value(count);
  status.max_count = game::parse_port_value(max);
  return status;
}

Result<std::vector<NewsItem>> news_from_document(const nlohmann::json& document) {
  return with_message(read_news_list(document), kNewsListMessage);
}

Result<std::vector<ServerProfile>> servers_from_document(const nlohmann::json& document) {
  const nlohmann::json* list = server_list_in(document);
  // A document with no list means no servers, not a failure; an array that cannot be read as
  // servers does fail.
  if (list == nullptr) return std::vector<ServerProfile>();
  return with_message(read_server_list(*list), kServerListMessage);
}

Result<std::vector<NewsItem>> fetch_news(shell::AppState& state) {
  LAUNCHER_TRY_ASSIGN(nlohmann::json document, get_json(*state.client, state.endpoints.news_url));
  return news_from_document(document);
}

Result<std::vector<ServerProfile>> fetch_servers(shell::AppState& state,
                                                 const StatusProbeOptions& options,
                                                 desktop::Runtime& runtime) {
  LAUNCHER_TRY_ASSIGN(nlohmann::json document,
                      get_json(*state.client, state.endpoints.servers_url));
  LAUNCHER_TRY_ASSIGN(std::vector<ServerProfile> servers, servers_from_document(document));

  // Each server's status, from the cache or, once per distinct address, from a probe.
  std::vector<std::optional<shell::ServerStatus>> statuses(servers.size());
  struct Pending {
    game::ServerAddress address;
    std::vector<std::size_t> servers;
  };
  std::map<std::string, Pending> pending;
  // One instant for the whole loop, so all cached statuses are judged against the same time.
  const auto now = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < servers.size(); ++i) {
    ServerProfile& server = servers[i];
    auto address = game::parse_server_address(server);
    // Without a usable address the server stays in the list with no status, and the last loop
    // clears its online fields.
    if (!address) continue;
    // The comparison is on trimmed text, so a value that differs from the parsed host only by
    // surrounding white space is left as sent.
    if (!server.online_host || trim_unicode(*server.online_host) != address->host)
      server.online_host = address->host;
    if (!server.online_port || trim_unicode(*server.online_port) != address->port)
      server.online_port = address->port;
    std::string key = address_key(*address);
    {
      auto registry = state.server_registry->lock();
      if (auto cached = registry->find(key);
          cached != registry->end() && is_fresh(cached->second, now))
        statuses[i] = cached->second;
    }
    if (!statuses[i]) {
      // try_emplace leaves an existing entry alone, so servers 0 and 3 at one address share a
      // single probe with the indexes {0, 3}.
      auto [entry, added] = pending.try_emplace(std::move(key), Pending{*address, {}});
      entry->second.servers.push_back(i);
    }
  }

  // The jobs are picked by number, which a map does not offer. The pointers stay valid because
  // `pending` is not changed from here on.
  std::vector<std::pair<const std::string*, Pending*>> probes;
  for (auto& [key, entry] : pending) probes.emplace_back(&key, &entry);
  run_on_runtime(runtime, probes.size(), options.parallelism, [&](std::size_t p) {
    const Pending& entry = *probes[p].second;
    shell::ServerStatus status;  // offline, also when the probe itself fails in any way
    try {
      status = probe_server_status(*state.client, entry.address.host, entry.address.port, options);
    } catch (const std::exception&) {
    }
    // Stamped after the probe, so the age counts from the answer and not from the start of a slow
    // request.
    status.stored_at = std::chrono::steady_clock::now();
    (*state.server_registry->lock())[*probes[p].first] = status;
    // Each server index sits in one pending entry only, so parallel jobs write different elements
    // and need no lock here.
    for (std::size_t i : entry.servers) statuses[i] = status;
  });

  for (std::size_t i = 0; i < servers.size(); ++i) {
    ServerProfile& server = servers[i];
    // Online values that came with the list itself are removed, so they cannot pass for a probed
    // status.
    if (!statuses[i]) {
      server.online.reset();
      server.players_online.reset();
      server.players_max.reset();
      continue;
    }
    server.online = statuses[i]->online;
    server.players_online = statuses[i]->online_count;
    server.players_max = statuses[i]->max_count;
  }
  return servers;
}

}  // namespace launcher::account
