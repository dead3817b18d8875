#include "game/game_watch.h"

#include <array>
#include <system_error>
#include <thread>
#include <utility>

#include "core/text.h"

namespace launcher::game {

namespace {

// A detached thread; a thread that cannot be started is an error, never an exception.
template <typename F>
Status start_detached_thread(std::string_view what, F body) {
  try {
    std::thread(std::move(body)).detach();
    return {};
  } catch (const std::system_error& e) {
    return Error(
        "Не удалось запустить поток (" + std::string(what) + "): " + os_reason_text(e.code()),
        e.code());
  }
}

void log_to(const ExitActions& actions, std::string line) {
  if (actions.log) actions.log(std::move(line));
}

}  // namespace

void OutputLines::feed(std::string_view bytes) {
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) {
      pending_.append(bytes.substr(start));
      return;
    }
    if (pending_.empty()) {
      deliver(bytes.substr(start, end - start));
    } else {
      pending_.append(bytes.substr(start, end - start));
      deliver(pending_);
      pending_.clear();
    }
    start = end + 1;
  }
}

void OutputLines::finish() {
  if (pending_.empty()) return;
  std::string last = std::exchange(pending_, std::string());
  deliver(last);
}

void OutputLines::deliver(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (sink_) sink_(utf8_lossy(line));
}

void output_reader_thread(platform::PipeEnd pipe, std::string label, const LineSink& sink) {
  OutputLines lines([&](std::string line) {
    if (sink) sink(label + line);
  });
  std::array<char, kOutputBufferBytes> buffer;
  while (true) {
    Result<std::size_t> got = pipe.read(buffer.data(), buffer.size());
    // A read error ends the stream like its end does, so the reader never spins.
    if (!got.ok() || *got == 0) break;
    lines.feed(std::string_view(buffer.data(), *got));
  }
  lines.finish();
  pipe.close();
}

Status spawn_output_reader(std::optional<platform::PipeEnd> pipe, std::string label,
                           LineSink sink) {
  if (!pipe) return {};
  return start_detached_thread(
      "чтение вывода игры",
      [pipe = std::move(*pipe), label = std::move(label), sink = std::move(sink)]() mutable {
        output_reader_thread(std::move(pipe), std::move(label), sink);
      });
}

void game_exit_watcher(std::shared_ptr<GameProcess> process, std::string label, bool hide,
                       const ExitActions& actions) {
  Result<platform::ExitStatus> ended = process->wait();
  if (!ended.ok()) {
    log_to(actions,
           "Не удалось дождаться завершения игры (" + label + "): " + ended.error().full_text());
  } else {
    log_to(actions, "Игра завершилась (" + label + "): " + ended->describe());
  }
  if (actions.game_ended) actions.game_ended();
  if (ended.ok() && actions.reset_presence) actions.reset_presence();
  if (hide && actions.show_window) actions.show_window();
  // The pipe ends still held and the process handle go with the last share.
  (void)process->take_stdin();
  (void)process->take_stdout();
  (void)process->take_stderr();
  process.reset();
}

Status spawn_exit_watcher(std::shared_ptr<GameProcess> process, std::string label, bool hide,
                          ExitActions actions) {
  return start_detached_thread(
      "ожидание завершения игры", [process = std::move(process), label = std::move(label), hide,
                                   actions = std::move(actions)]() mutable {
        game_exit_watcher(std::move(process), std::move(label), hide, actions);
      });
}

PresenceUpdate game_presence_update(std::string_view player, std::string_view server,
                                    std::int64_t start) {
  PresenceUpdate update;
  update.details = "Играет за " + std::string(player);
  update.state = "Сервер: " + std::string(server);
  update.start_timestamp = start;
  update.large_image_text = std::string(kGamePresenceLargeText);
  update.small_image_text = std::string(player);
  return update;
}

PresenceUpdate launcher_presence_update() {
  PresenceUpdate update;
  update.details = std::string(kLauncherPresenceDetails);
  update.state = std::string(kLauncherPresenceState);
  return update;
}

}  // namespace launcher::game
