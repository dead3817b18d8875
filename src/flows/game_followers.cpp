#include "flows/game_followers.h"

#include <utility>

#include "game/game_watch.h"
#include "shell/game_stop.h"
#include "shell/log.h"
#include "shell/progress.h"
#include "shell/state.h"

namespace launcher::flows {

namespace {

constexpr std::string_view kMainWindow = "main";
constexpr std::string_view kMaskedSecret = "***";

void send_presence(const desktop::AppHandle& app, PresenceUpdate update) {
  auto state = app.try_state<shell::AppState>();
  if (!state || !state->presence_sender) return;
  (void)state->presence_sender->send(std::move(update));  // a worker that ended drops it
}

// Clears the state's record of the game when it still names this game; a later
// launch's game stays recorded.
void forget_game(const desktop::AppHandle& app, const game::GameProcess* ended) {
  auto state = app.try_state<shell::AppState>();
  if (!state) return;
  auto slot = state->game_process->lock();
  if (!slot.poisoned() && slot->get() == ended) slot->reset();
}

game::LineSink output_sink(std::string secret) {
  return [secret = std::move(secret)](std::string line) {
    shell::log_line(mask_secret(std::move(line), secret));
  };
}

void follow_output(std::optional<platform::PipeEnd> pipe, std::string_view label,
                   const std::string& secret) {
  Status reading =
      game::spawn_output_reader(std::move(pipe), std::string(label), output_sink(secret));
  // The pipe is closed then; the game may lose that stream but goes on.
  if (!reading.ok()) shell::log_line("Вывод игры не отслеживается: " + reading.error().full_text());
}

}  // namespace

void hide_main_window(const desktop::AppHandle& app) {
  auto main = app.get_window(kMainWindow);
  if (!main) return;
  if (Status hidden = main->hide(); !hidden.ok()) {
    shell::log_line("Не удалось скрыть окно лаунчера: " + hidden.error().full_text());
  }
}

void show_main_window(const desktop::AppHandle& app) {
  auto main = app.get_window(kMainWindow);
  if (!main) return;
  // Showing also raises the window and gives it the focus.
  if (Status shown = main->show(); !shown.ok()) {
    shell::log_line("Не удалось показать окно лаунчера: " + shown.error().full_text());
  }
}

void update_presence_for_game(const desktop::AppHandle& app, std::string_view player,
                              std::string_view server, std::int64_t start) {
  send_presence(app, game::game_presence_update(player, server, start));
}

std::string mask_secret(std::string line, std::string_view secret) {
  if (secret.empty()) return line;
  for (std::size_t at = line.find(secret); at != std::string::npos;
       at = line.find(secret, at + kMaskedSecret.size())) {
    line.replace(at, secret.size(), kMaskedSecret);
  }
  return line;
}

Status follow_game(const desktop::AppHandle& app, std::shared_ptr<game::GameProcess> process,
                   std::string player_name, bool hide, std::string secret) {
  if (auto state = app.try_state<shell::AppState>()) shell::record_game_process(*state, process);

  follow_output(process->take_stdout(), game::kStdoutLabel, secret);
  follow_output(process->take_stderr(), game::kStderrLabel, secret);

  const game::GameProcess* identity = process.get();
  game::ExitActions actions;
  actions.log = [](std::string line) { shell::log_line(std::move(line)); };
  actions.game_ended = [app, identity] {
    forget_game(app, identity);
    shell::set_game_running(app, false);
  };
  actions.reset_presence = [app] { send_presence(app, game::launcher_presence_update()); };
  actions.show_window = [app] { show_main_window(app); };

  Status watching = game::spawn_exit_watcher(process, std::move(player_name), hide, actions);
  if (!watching.ok()) {
    // Nobody would reap the game or restore the launcher: end it here instead.
    (void)process->terminate();
    (void)process->wait();
    forget_game(app, identity);
    shell::set_game_running(app, false);
    if (hide) show_main_window(app);
  }
  return watching;
}

}  // namespace launcher::flows
