// Where the engine's log lines go. The install flow hands in the shell's log_line; tests
// collect the lines. An empty sink drops them.
#pragma once

#include <functional>
#include <string>

namespace launcher::sync {

using LogSink = std::function<void(const std::string&)>;

inline void log_to(const LogSink& sink, const std::string& line) {
  if (sink) sink(line);
}

}  // namespace launcher::sync
