#include "shell/progress.h"

#include <cstdio>

#include "core/text.h"
#include "shell/log.h"
#include "shell/state.h"

namespace launcher::shell {

namespace {

constexpr std::string_view kMainWindow = "main";

// Appends the text quoted, with control characters, quotes and backslashes escaped;
// letters of any script stay as they are.
void append_quoted_for_log(std::string& out, std::string_view text) {
  out += '"';
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Printable ASCII goes over in runs.
    std::size_t run = pos;
    while (run < text.size()) {
      const auto c = static_cast<unsigned char>(text[run]);
      if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
        ++run;
        continue;
      }
      // Two-byte letters (U+00A0 to U+07FF: Cyrillic among them) go over too; U+0080 to
      // U+009F are controls, escaped below.
      const unsigned char next =
          run + 1 < text.size() ? static_cast<unsigned char>(text[run + 1]) : 0;
      if ((next & 0xC0) == 0x80 && ((c >= 0xC3 && c <= 0xDF) || (c == 0xC2 && next >= 0xA0))) {
        run += 2;
        continue;
      }
      break;
    }
    out.append(text.substr(pos, run - pos));
    pos = run;
    if (pos == text.size()) break;
    std::size_t at = pos;
    auto cp = utf8_decode(text, pos);
    if (!cp) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(text[at]));
      out += buf;
      continue;
    }
    switch (*cp) {
      case '\t':
        out += "\\t";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\0':
        out += "\\0";
        continue;
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      default:
        break;
    }
    bool control = *cp < 0x20 || (*cp >= 0x7f && *cp < 0xa0) || *cp == 0x2028 || *cp == 0x2029;
    if (control) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(*cp));
      out += buf;
    } else {
      out.append(text.substr(at, pos - at));
    }
  }
  out += '"';
}

}  // namespace

std::string progress_log_line(const ProgressEvent& event) {
  std::string line;
  line.reserve(24 + event.stage.size() + (event.message ? event.message->size() + 8 : 4));
  line += "[progress] ";
  line += event.stage;
  line += ' ';
  line += std::to_string(static_cast<unsigned>(event.percent));
  line += "% ";
  if (event.message)
    append_quoted_for_log(line, *event.message);
  else
    line += "none";
  return line;
}

void emit_progress(const desktop::AppHandle& app, ProgressEvent event) {
  log_line(progress_log_line(event));
  if (auto state = app.try_state<AppState>()) {
    auto last = state->last_progress->lock();
    if (!last.poisoned()) *last = event;
  }
  std::string payload = to_json_compact(event);
  if (auto main = app.get_window(kMainWindow)) {
    main->emit(kProgressEventName, payload);
    main->emit(kProgressEventAltName, payload);
  }
  app.emit(kProgressEventName, payload);
  app.emit(kProgressEventAltName, std::move(payload));
}

void set_game_running(const desktop::AppHandle& app, bool running) {
  if (auto state = app.try_state<AppState>())
    state->game_running->store(running, std::memory_order_relaxed);
  std::string payload = running ? "true" : "false";
  if (auto main = app.get_window(kMainWindow)) main->emit(kGameRunningEventName, payload);
  app.emit(kGameRunningEventName, payload);
}

}  // namespace launcher::shell
