// The shell's one shared state, built once at start-up and registered as the
// application's managed state; commands and tasks find it by its type.
//
// No code holds two of these locks at once, and no lock is held across a request or a
// file operation.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "game/presence_channel.h"
#include "platform/http_client.h"
#include "records/account_session.h"
#include "records/progress_event.h"
#include "records/settings.h"
#include "records/user_account.h"
#include "shell/endpoints.h"
#include "shell/guarded.h"

namespace launcher::game {
class GameProcess;
}

namespace launcher::shell {

// The launcher's User-Agent on every request.
inline constexpr std::string_view kUserAgent = "PlovarkLauncher/0.2.0 (x64)";
// Written before the client's error when it cannot be built.
inline constexpr std::string_view kClientFailedText = "Ошибка HTTP: ";

// Every request of the account, content and install side is bounded by these unless it sets
// its own: a service that accepts and never answers fails the request, naming the wait.
inline constexpr platform::HttpLimits kServiceRequestLimits{
    std::chrono::seconds(10), std::chrono::seconds(20), std::chrono::seconds(45)};

// A server's status as last measured, and when.
struct ServerStatus {
  bool online = false;
  std::optional<std::uint32_t> online_count;
  std::optional<std::uint32_t> max_count;
  std::chrono::steady_clock::time_point stored_at;
};

struct AppState {
  std::shared_ptr<platform::HttpClient> client;
  ServiceEndpoints endpoints;
  std::optional<game::PresenceSender> presence_sender;
  std::shared_ptr<Guarded<std::optional<AccountSession>>> current_session;
  std::shared_ptr<Guarded<std::optional<UserAccount>>> current_account;
  std::shared_ptr<Guarded<Settings>> current_settings;
  // The settings commands in their order of arrival: held while a save writes the file and
  // sets current_settings (taken before that lock, never after it), it holds the arrival of
  // the newest save applied, so that an older save never replaces a newer one.
  std::shared_ptr<Guarded<std::uint64_t>> settings_order;
  std::shared_ptr<Guarded<std::optional<ProgressEvent>>> last_progress;
  std::shared_ptr<Guarded<std::unordered_map<std::string, ServerStatus>>> server_registry;
  std::shared_ptr<std::atomic<bool>> game_running;
  std::shared_ptr<Guarded<std::shared_ptr<game::GameProcess>>> game_process;
};

// Builds the state from the start-up settings: the HTTP client, the endpoints, the
// presence worker (when a Discord client id is configured) and the shared members. A
// client that cannot be built ends the process.
std::shared_ptr<AppState> setup_services(Settings settings);

}  // namespace launcher::shell
