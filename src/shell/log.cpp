#include "shell/log.h"

#include <cstdio>

#include "core/text.h"
#include "records/data_store.h"

namespace launcher::shell {

std::string format_log_line(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t at = pos;
    auto cp = utf8_decode(text, pos);
    if (!cp || !is_unicode_space(*cp)) {
      if (text[at] == '[') return std::string(text);
      break;
    }
  }
  std::string line(kLogPrefix);
  line += text;
  return line;
}

Log::Log(FileWriter file_writer) : file_writer_(std::move(file_writer)) {}

Log::~Log() {
  delete app_.load();
}

void Log::init(desktop::AppHandle app) {
  auto* handle = new desktop::AppHandle(std::move(app));
  const desktop::AppHandle* expected = nullptr;
  if (!app_.compare_exchange_strong(expected, handle, std::memory_order_acq_rel)) delete handle;
}

void Log::set_file_writer(FileWriter writer) {
  file_writer_ = std::move(writer);
}

void Log::write(std::string_view text) {
  std::string line = format_log_line(text);
  std::string with_break = line + "\n";
  std::fwrite(with_break.data(), 1, with_break.size(), stderr);  // one write: lines stay whole
  if (file_writer_) {
    Status appended = file_writer_(line);
    (void)appended;
  }
  // Never log from here: a failed emit would recurse.
  if (const desktop::AppHandle* app = app_.load(std::memory_order_acquire)) {
    try {
      app->emit(kLogEventName, nlohmann::json(line).dump(-1, ' ', false,
                                                         nlohmann::json::error_handler_t::replace));
    } catch (...) {
    }
  }
}

Log& process_log() {
  // Never freed: threads may log while the process ends.
  static Log* log = new Log(append_log_line);
  return *log;
}

void init_log(desktop::AppHandle app) {
  process_log().init(std::move(app));
  (void)launcher_data_dir();  // creates the folder the log file goes to
}
void log_line(std::string text) {
  process_log().write(text);
}
void log_text(std::string_view text) {
  process_log().write(text);
}

}  // namespace launcher::shell
