#include "shell/log.h"

#include "core/text.h"
#include "platform/write_all.h"
#include "records/data_store.h"
#include "records/json_io.h"

namespace launcher::shell {

namespace {

constexpr int kStandardError = 2;

// Whether the text is a line of its own: its first character after white space is "[".
bool has_own_prefix(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t at = pos;
    auto cp = utf8_decode(text, pos);
    if (!cp || !is_unicode_space(*cp)) return text[at] == '[';
  }
  return false;
}

}  // namespace

std::string format_log_line(std::string_view text) {
  if (has_own_prefix(text)) return std::string(text);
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
  // The line and its feed, in a buffer each thread keeps: no allocation once it has grown.
  // Nothing below logs, so the buffer is never reused while in use.
  thread_local std::string buffer;
  buffer.clear();
  if (!has_own_prefix(text)) buffer += kLogPrefix;
  buffer += text;
  buffer += '\n';
  (void)platform::write_all(kStandardError, buffer);  // one write: lines stay whole
  const std::string_view line(buffer.data(), buffer.size() - 1);
  if (file_writer_) {
    Status appended = file_writer_(line);
    (void)appended;
  }
  // Never log from here: a failed emit would recurse.
  if (const desktop::AppHandle* app = app_.load(std::memory_order_acquire)) {
    try {
      std::string payload;
      payload.reserve(line.size() + 16);
      json_detail::append_json_string(payload, line);
      app->emit(kLogEventName, std::move(payload));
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
