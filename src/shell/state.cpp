#include "shell/state.h"

#include <cstdio>
#include <cstdlib>

#include "shell/log.h"

namespace launcher::shell {

std::shared_ptr<AppState> setup_services(Settings settings) {
  auto client = platform::HttpClient::create({std::string(kUserAgent), 10, kServiceRequestLimits});
  if (!client.ok()) {
    std::string text = std::string(kClientFailedText) + client.error().full_text() + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::exit(EXIT_FAILURE);
  }
  auto state = std::make_shared<AppState>();
  state->client = std::move(*client);
  state->endpoints = endpoint_table();
  state->presence_sender = game::start_presence_thread(presence_settings_from_env(), log_text);
  state->current_session = std::make_shared<Guarded<std::optional<AccountSession>>>();
  state->current_account = std::make_shared<Guarded<std::optional<UserAccount>>>();
  state->current_settings = std::make_shared<Guarded<Settings>>(std::move(settings));
  state->settings_order = std::make_shared<Guarded<std::uint64_t>>(0);
  state->last_progress = std::make_shared<Guarded<std::optional<ProgressEvent>>>();
  state->server_registry =
      std::make_shared<Guarded<std::unordered_map<std::string, ServerStatus>>>();
  state->game_running = std::make_shared<std::atomic<bool>>(false);
  state->game_process = std::make_shared<Guarded<std::shared_ptr<game::GameProcess>>>();
  return state;
}

}  // namespace launcher::shell
