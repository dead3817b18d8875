// Following a started game: two readers copy its output and error streams into the log
// line by line, and one watcher waits for its exit and puts the launcher back as it was.
// All three run on detached threads of their own; the watcher is the only one that waits
// for the game, so it alone reaps it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "game/game_process.h"
#include "platform/process.h"
#include "records/presence_update.h"

namespace launcher::game {

// Put in front of each line of the game's two streams.
inline constexpr std::string_view kStdoutLabel = "[game] ";
inline constexpr std::string_view kStderrLabel = "[game:err] ";
inline constexpr std::size_t kOutputBufferBytes = 8192;

// The presence texts sent once the game has ended (the launcher's own).
inline constexpr std::string_view kLauncherPresenceDetails = "Ждёт следующей игры в лаунчере";
inline constexpr std::string_view kLauncherPresenceState = "Вернулся в лаунчер после игры";
inline constexpr std::string_view kGamePresenceLargeText = "Minecraft";

// Receives one finished line of output.
using LineSink = std::function<void(std::string line)>;

// Cuts a byte stream into lines: a line ends at a line feed, which is dropped together
// with a carriage return right before it. Bytes that are not valid UTF-8 become
// replacement characters, so no line is lost whatever code page the game writes in.
class OutputLines {
 public:
  explicit OutputLines(LineSink sink) : sink_(std::move(sink)) {}
  void feed(std::string_view bytes);
  // Delivers what follows the last line feed, if anything.
  void finish();

 private:
  void deliver(std::string_view line);
  LineSink sink_;
  std::string pending_;
};

// Copies the stream into `sink`, each line with `label` in front, until the stream ends
// or cannot be read any more; then closes the pipe end.
void output_reader_thread(platform::PipeEnd pipe, std::string label, const LineSink& sink);

// Starts output_reader_thread on a detached thread; nothing without a pipe end.
Status spawn_output_reader(std::optional<platform::PipeEnd> pipe, std::string label, LineSink sink);

// What the watcher does around the game's end; empty members are skipped.
struct ExitActions {
  std::function<void(std::string line)> log;
  std::function<void()> game_ended;      // clears the game-running flag
  std::function<void()> reset_presence;  // only after an exit that was seen
  std::function<void()> show_window;     // only when the launcher hid itself
};

// Waits for the game to end and reaps it, logs how it ended under `label`, then runs the
// actions in order: game_ended, reset_presence (not after a failed wait) and, when
// `hide` is set, show_window. Lets go of the process last.
void game_exit_watcher(std::shared_ptr<GameProcess> process, std::string label, bool hide,
                       const ExitActions& actions);

// Starts game_exit_watcher on a detached thread.
Status spawn_exit_watcher(std::shared_ptr<GameProcess> process, std::string label, bool hide,
                          ExitActions actions);

// The presence while the game runs: the player and server with the elapsed time since
// `start` (seconds since 1970); the images come from the configured defaults.
PresenceUpdate game_presence_update(std::string_view player, std::string_view server,
                                    std::int64_t start);
// The presence once the game has ended: the launcher's two texts, no elapsed time.
PresenceUpdate launcher_presence_update();

}  // namespace launcher::game
