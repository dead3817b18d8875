// The launcher's one log. Each line goes, in this order, to standard error, to the log
// file in the data folder (one append per line), and, once init_log has run, to the front
// end as an event. No output's failure stops the others or reaches the caller.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "desktop/app.h"

namespace launcher::shell {

inline constexpr std::string_view kLogEventName = "launcher://log";
inline constexpr std::string_view kLogPrefix = "[launcher] ";

// The line written for `text`: unchanged when its first character after Unicode white
// space is "[", else the log prefix followed by the text.
std::string format_log_line(std::string_view text);

// One log: the process has one (below); tests make their own.
class Log {
 public:
  using FileWriter = std::function<Status(std::string_view line)>;

  explicit Log(FileWriter file_writer = {});
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;
  ~Log();

  // Keeps the first handle it is given for forwarding lines; later calls change nothing.
  void init(desktop::AppHandle app);
  void write(std::string_view text);
  // The file output; set before other threads log.
  void set_file_writer(FileWriter writer);

 private:
  FileWriter file_writer_;
  std::atomic<const desktop::AppHandle*> app_{nullptr};
};

// The process's log.
Log& process_log();

void init_log(desktop::AppHandle app);
void log_line(std::string text);
void log_text(std::string_view text);

}  // namespace launcher::shell
