#include "shell/progress.h"

#include <cstdio>

#include "core/text.h"
#include "shell/log.h"
#include "shell/state.h"

namespace launcher::shell {

namespace {

constexpr std::string_view kMainWindow = "main";

// A quoted text with control characters, quotes and backslashes escaped; letters of any
// script stay as they are.
std::string quoted_for_log(std::string_view text) {
  std::string out = "\"";
  std::size_t pos = 0;
  while (pos < text.size()) {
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
  out += "\"";
  return out;
}

}  // namespace

std::string progress_log_line(const ProgressEvent& event) {
  return "[progress] " + event.stage + " " + std::to_string(static_cast<unsigned>(event.percent)) +
         "% " + (event.message ? quoted_for_log(*event.message) : std::string("none"));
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
