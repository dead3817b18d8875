#include "game/presence_channel.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "core/text.h"

namespace launcher::game {

std::optional<PresenceSender> start_presence_thread(PresenceSettings settings, PresenceLog log) {
  if (!settings.client_id || is_blank(*settings.client_id)) {
    if (log) log(kPresenceDisabledText);
    return std::nullopt;
  }
  auto [sender, receiver] = make_channel<PresenceMessage>();
  try {
    std::thread(presence_thread_main, std::move(receiver), std::move(settings), std::move(log))
        .detach();
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "%s: %s\n", kPresenceThreadFailedText.data(), e.what());
    std::exit(EXIT_FAILURE);
  }
  return std::move(sender);
}

}  // namespace launcher::game
