// The presence worker: the one thread that talks to the local Discord client. It shows
// the configured default texts after connecting, then applies the channel's updates and
// clears in the order sent. Updates are merged with the defaults text by text.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "game/presence_channel.h"
#include "platform/discord_ipc.h"
#include "records/presence_update.h"

namespace launcher::game {

inline constexpr std::string_view kPresenceConnectedText = "Discord: статус подключён";
inline constexpr std::string_view kPresenceReconnectedText = "Discord: связь восстановлена";
inline constexpr std::string_view kPresenceCreateFailedText =
    "Discord: не удалось создать клиент статуса: ";
inline constexpr std::string_view kPresenceConnectFailedText =
    "Discord: нет связи, статус выключен до перезапуска лаунчера: ";
inline constexpr std::string_view kPresenceDefaultsFailedText =
    "Discord: не удалось показать статус по умолчанию: ";
inline constexpr std::string_view kPresenceUpdateFailedText =
    "Discord: не удалось обновить статус: ";
inline constexpr std::string_view kPresenceClearFailedText = "Discord: не удалось убрать статус: ";
inline constexpr std::string_view kPresenceReconnectFailedText =
    "Discord: связь потеряна, восстановить не удалось: ";

// How long one step may wait on the peer.
inline constexpr std::chrono::milliseconds kDiscordConnectTimeout{2000};
inline constexpr std::chrono::milliseconds kDiscordHandshakeTimeout{3000};
inline constexpr std::chrono::milliseconds kDiscordWriteTimeout{3000};
inline constexpr std::chrono::milliseconds kDiscordReplyTimeout{1000};

// A client of the local Discord for one application id. Replies are read after each
// command (pings answered, errors reported); a close from the peer or a broken stream
// leaves it disconnected, and connect() may be called again.
class DiscordClient {
 public:
  // Fails when the id is blank or not valid UTF-8.
  static Result<DiscordClient> create(std::string client_id);

  // Opens the socket and completes the handshake (the peer's READY).
  Status connect();
  bool connected() const { return socket_.is_open(); }
  // Takes whatever the peer sent meanwhile without waiting; finds a lost connection.
  void poll();
  // Sends one JSON payload as one frame.
  Status send(platform::IpcOpcode opcode, const nlohmann::json& payload);
  // SET_ACTIVITY with `activity`, or without one to clear it; then waits briefly for
  // the reply: an ERROR reply is the call's error, a missing reply is not.
  Status set_activity(std::optional<nlohmann::json> activity);
  Status clear_activity() { return set_activity(std::nullopt); }
  void close() { socket_.close(); }

 private:
  explicit DiscordClient(std::string client_id) : client_id_(std::move(client_id)) {}
  // Handles one frame; true when it is the reply to `nonce` (never for an empty one).
  Result<bool> handle_frame(platform::IpcFrame frame, std::string_view nonce,
                            nlohmann::json* reply);

  std::string client_id_;
  platform::DiscordIpcSocket socket_;
};

// The activity shown for `update`: each text from the update, else from the defaults;
// images only when one of the four image texts is there; the start time only from the
// update. Absent members are left out.
nlohmann::json presence_activity(const PresenceSettings& settings, const PresenceUpdate& update);

// Sends SET_ACTIVITY with presence_activity(settings, update).
Status apply_presence_update(DiscordClient& client, const PresenceSettings& settings,
                             PresenceUpdate update);

// The worker's body (declared with the channel): connects once (no connection ends it,
// so later sends fail), shows the defaults, then applies each message until no sender is
// left. A connection lost later is opened again at the next message; when that fails
// the message is dropped.
void presence_thread_main(PresenceReceiver receiver, PresenceSettings settings, PresenceLog log);

}  // namespace launcher::game
