#include "commands/commands.h"

#include <exception>
#include <memory>
#include <nlohmann/json.hpp>
#include <system_error>

#include "commands/account_commands.h"
#include "commands/assembly_commands.h"
#include "commands/content_commands.h"
#include "commands/play_commands.h"
#include "commands/shell_commands.h"
#include "commands/system_memory.h"
#include "records/data_store.h"
#include "records/presence_update.h"
#include "shell/state.h"

namespace launcher::commands {

namespace {

using desktop::Answer;
using desktop::CommandRequest;
using shell::AppState;

Answer answer_of(Result<std::string> result) {
  if (result.ok()) return Answer::value(std::move(result).value());
  // The outermost message, and why when the system said why (an OS error, a failed transfer).
  return Answer::error(result.error().player_text());
}

// Runs a body so that it always answers: an escaping exception becomes an error answer.
Answer run_body(const CommandSpec& command, const CommandRequest& request) {
  try {
    return answer_of(command.body(request));
  } catch (const std::exception& e) {
    return Answer::error("Команда \"" + std::string(command.name) +
                         "\" завершилась с ошибкой: " + e.what());
  } catch (...) {
    return Answer::error("Команда \"" + std::string(command.name) + "\" завершилась с ошибкой");
  }
}

// Bodies.

Result<std::string> get_app_version(const CommandRequest& request) {
  return json_text(request.app().version());
}

template <typename T>
Result<T> read_record(const nlohmann::json& value) {
  return from_json_value<T>(value);
}

Result<std::string> load_settings(const CommandRequest& request) {
  LAUNCHER_TRY_ASSIGN(auto state, request.state_arg<AppState>(kStateKey));
  // Between saves, not amid one: the file and current_settings agree.
  auto order = state->settings_order->lock();
  LAUNCHER_TRY_ASSIGN(std::optional<Settings> stored, load_settings_file(kSettingsFileName));
  Settings settings = stored ? std::move(*stored) : default_settings();
  *state->current_settings->lock() = settings;
  return to_json_compact(settings);
}

Result<std::string> save_settings(const CommandRequest& request) {
  LAUNCHER_TRY_ASSIGN(Settings settings,
                      request.record_arg<Settings>(kSettingsKey, read_record<Settings>));
  LAUNCHER_TRY_ASSIGN(auto state, request.state_arg<AppState>(kStateKey));
  // Saves apply in the order they arrived: one that a newer save has overtaken is already
  // replaced, on disk and in memory, and must not come back.
  auto order = state->settings_order->lock();
  if (*order > request.arrival()) return std::string("null");
  // The file first: the current settings never hold a value that did not reach it.
  LAUNCHER_TRY(save_settings_file(kSettingsFileName, settings));
  *state->current_settings->lock() = std::move(settings);
  *order = request.arrival();
  return std::string("null");
}

Result<std::string> update_presence(const CommandRequest& request) {
  LAUNCHER_TRY_ASSIGN(PresenceUpdate update, request.record_arg<PresenceUpdate>(
                                                 kPresenceKey, read_record<PresenceUpdate>));
  LAUNCHER_TRY_ASSIGN(auto state, request.state_arg<AppState>(kStateKey));
  if (state->game_running->load() || !state->presence_sender) return std::string("null");
  (void)state->presence_sender->send(std::move(update));  // a worker that ended drops it
  return std::string("null");
}

Result<std::string> clear_presence(const CommandRequest& request) {
  LAUNCHER_TRY_ASSIGN(auto state, request.state_arg<AppState>(kStateKey));
  if (state->game_running->load() || !state->presence_sender) return std::string("null");
  (void)state->presence_sender->send(game::PresenceClear{});
  return std::string("null");
}

}  // namespace

std::string json_text(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

const std::vector<CommandSpec>& app_commands() {
  using K = CommandKind;
  static const std::vector<CommandSpec> commands = {
      {"login", K::Task, login_command},
      {"register", K::Task, register_command},
      {"logout", K::Task, logout_command},
      {"restore_session", K::Task, restore_session_command},
      {"load_settings", K::Task, load_settings},
      {"save_settings", K::Task, save_settings},
      {"fetch_news", K::Task, fetch_news_command},
      {"fetch_servers", K::Task, fetch_servers_command},
      {"fetch_assemblies", K::Task, fetch_assemblies_command},
      {"save_assembly_selection", K::Task, save_assembly_selection_command},
      {"install_profile", K::Task, install_profile_command},
      {"launch_profile", K::Task, launch_profile_command},
      {"pick_directory", K::Task, pick_directory_command},
      {"get_system_memory", K::Task, get_system_memory_command},
      {"stop_game", K::Direct, stop_game_command},
      {"delete_profile_files", K::Direct, delete_profile_files_command},
      {"get_app_version", K::Direct, get_app_version},
      {"get_last_progress", K::Direct, get_last_progress_command},
      {"clear_last_progress", K::Direct, clear_last_progress_command},
      {"open_external", K::Direct, open_external_command},
      {"open_log_console", K::Direct, open_log_console_command},
      {"minimize_window", K::Direct, minimize_window_command},
      {"start_window_drag", K::Direct, start_window_drag_command},
      {"close_window", K::Direct, close_window_command},
      {"update_presence", K::Direct, update_presence},
      {"clear_presence", K::Direct, clear_presence},
  };
  return commands;
}

void run_command(const CommandSpec& command, CommandRequest& request) {
  if (command.kind == CommandKind::Direct) {
    request.respond(run_body(command, request));
    return;
  }
  // The task owns the request from here; the handler returns at once.
  auto owned = std::make_shared<CommandRequest>(std::move(request));
  try {
    owned->app().runtime().spawn([command, owned] { owned->respond(run_body(command, *owned)); });
  } catch (const std::system_error& e) {
    // No worker took it: nothing will answer but us.
    owned->respond(Answer::error("Не удалось запустить команду \"" + std::string(command.name) +
                                 "\": " + os_reason_text(e.code())));
  } catch (const std::exception& e) {
    owned->respond(Answer::error("Не удалось запустить команду \"" + std::string(command.name) +
                                 "\": " + e.what()));
  }
}

bool invoke_app_command(CommandRequest& request) {
  for (const auto& command : app_commands()) {
    if (command.name == request.name()) {
      run_command(command, request);
      return true;
    }
  }
  return false;
}

bool app_invoke_entry(CommandRequest& request) {
  return invoke_app_command(request);
}

}  // namespace launcher::commands
