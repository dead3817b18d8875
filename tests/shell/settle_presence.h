// Waits until the presence worker of a test's state has given up on Discord, so that its
// one-off log line cannot land inside a later test's log capture. Tests run without a
// Discord client; with one running, this gives up after a few seconds.
#pragma once

#include <chrono>
#include <thread>

#include "shell/state.h"

namespace launcher::shell::testing {

inline void settle_presence(const AppState& state) {
  if (!state.presence_sender) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    if (state.presence_sender->send(game::PresenceClear{})) return;  // the worker has ended
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace launcher::shell::testing
