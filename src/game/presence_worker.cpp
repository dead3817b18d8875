#include "game/presence_worker.h"

#include <openssl/rand.h>

#include <utility>

#include "core/text.h"
#include "records/record.h"

namespace launcher::game {

namespace {

using json = nlohmann::json;
using platform::IpcOpcode;
using Clock = std::chrono::steady_clock;

// The peer's texts reach the log only bounded, as valid UTF-8 and on one line.
constexpr std::size_t kMaxPeerTextBytes = 200;
constexpr int kMaxFramesPerPoll = 64;

std::string peer_text(const json& value) {
  if (!value.is_string()) return {};
  std::string text = utf8_lossy(value.get_ref<const std::string&>());
  text.resize(utf8_prefix(text, kMaxPeerTextBytes).size());
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  return text;
}

// The "message" member of an object, bounded.
std::string peer_message(const json& document) {
  if (!document.is_object()) return {};
  auto it = document.find("message");
  return it == document.end() ? std::string() : peer_text(*it);
}

// Null for a frame that is no JSON or nests past the budget.
json parse_peer_json(std::string_view payload) {
  auto parsed = from_json_text<json>(payload);
  return parsed.ok() ? std::move(parsed).value() : json();
}

Result<std::string> random_uuid_v4() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return Error("Нет случайных чисел для nonce");
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  std::string hex = hex_lower(bytes, sizeof bytes);
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
         hex.substr(16, 4) + "-" + hex.substr(20);
}

std::chrono::milliseconds left_until(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? left : std::chrono::milliseconds(0);
}

const std::optional<std::string>& pick(const std::optional<std::string>& own,
                                       const std::optional<std::string>& fallback) {
  return own ? own : fallback;
}

}  // namespace

Result<DiscordClient> DiscordClient::create(std::string client_id) {
  if (is_blank(client_id)) return Error("Не задан идентификатор приложения Discord");
  if (!utf8_valid(client_id)) return Error("Идентификатор приложения Discord — не текст UTF-8");
  return DiscordClient(std::move(client_id));
}

Status DiscordClient::send(IpcOpcode opcode, const json& payload) {
  // Texts that are not valid UTF-8 are replaced rather than thrown on.
  const std::string text = payload.dump(-1, ' ', false, json::error_handler_t::replace);
  return socket_.write_frame(static_cast<std::uint32_t>(opcode), text, kDiscordWriteTimeout);
}

Result<bool> DiscordClient::handle_frame(platform::IpcFrame frame, std::string_view nonce,
                                         json* reply) {
  switch (static_cast<IpcOpcode>(frame.opcode)) {
    case IpcOpcode::Ping:
      LAUNCHER_TRY(socket_.write_frame(static_cast<std::uint32_t>(IpcOpcode::Pong), frame.payload,
                                       kDiscordWriteTimeout));
      return false;
    case IpcOpcode::Close: {
      socket_.close();
      std::string message = peer_message(parse_peer_json(frame.payload));
      return Error("Discord закрыл соединение" + (message.empty() ? "" : ": " + message));
    }
    case IpcOpcode::Frame: {
      json document = parse_peer_json(frame.payload);
      if (!document.is_object()) return false;  // malformed: dropped
      if (nonce.empty()) {
        auto evt = document.find("evt");
        return evt != document.end() && evt->is_string() && *evt == "READY";
      }
      auto it = document.find("nonce");
      if (it == document.end() || !it->is_string() || *it != nonce) return false;
      if (reply != nullptr) *reply = std::move(document);
      return true;
    }
    default:
      return false;  // nothing we asked for
  }
}

Status DiscordClient::connect() {
  socket_.close();
  LAUNCHER_TRY_ASSIGN(socket_, platform::DiscordIpcSocket::connect_local(kDiscordConnectTimeout));
  Status sent = send(IpcOpcode::Handshake, json{{"v", 1}, {"client_id", client_id_}});
  if (!sent.ok()) {
    socket_.close();
    return sent;
  }
  // The deadline holds even against a peer that never stops sending.
  const auto deadline = Clock::now() + kDiscordHandshakeTimeout;
  while (socket_.is_open() && Clock::now() < deadline) {
    auto frame = socket_.read_frame(left_until(deadline));
    if (!frame.ok()) return std::move(frame).error();
    if (!*frame) break;
    auto ready = handle_frame(std::move(**frame), {}, nullptr);
    if (!ready.ok()) {
      socket_.close();
      return std::move(ready).error();
    }
    if (*ready) return ok_status();
  }
  socket_.close();
  return Error("Discord не ответил на приветствие");
}

void DiscordClient::poll() {
  // Bounded, so that a peer that never stops sending cannot hold the worker here.
  for (int taken = 0; taken < kMaxFramesPerPoll && socket_.is_open(); ++taken) {
    auto frame = socket_.read_frame(std::chrono::milliseconds(0));
    if (!frame.ok() || !*frame) return;  // an error has closed the socket
    if (!handle_frame(std::move(**frame), {}, nullptr).ok()) socket_.close();
  }
}

Status DiscordClient::set_activity(std::optional<json> activity) {
  LAUNCHER_TRY_ASSIGN(std::string nonce, random_uuid_v4());
  json args{{"pid", platform::current_process_id()}};
  if (activity) args["activity"] = std::move(*activity);
  LAUNCHER_TRY(send(IpcOpcode::Frame,
                    json{{"cmd", "SET_ACTIVITY"}, {"args", std::move(args)}, {"nonce", nonce}}));

  const auto deadline = Clock::now() + kDiscordReplyTimeout;
  while (socket_.is_open()) {
    if (Clock::now() >= deadline) return ok_status();
    auto frame = socket_.read_frame(left_until(deadline));
    if (!frame.ok()) return std::move(frame).error();
    if (!*frame) return ok_status();  // no reply in time: it will be drained later
    json reply;
    LAUNCHER_TRY_ASSIGN(bool done, handle_frame(std::move(**frame), nonce, &reply));
    if (!done) continue;
    auto evt = reply.find("evt");
    if (evt != reply.end() && evt->is_string() && *evt == "ERROR") {
      auto data = reply.find("data");
      std::string message = data == reply.end() ? std::string() : peer_message(*data);
      return Error("Discord отклонил статус" + (message.empty() ? "" : ": " + message));
    }
    return ok_status();
  }
  return Error("Соединение с Discord закрыто");
}

json presence_activity(const PresenceSettings& settings, const PresenceUpdate& update) {
  json activity = json::object();
  auto put = [](json& target, const char* key, const std::optional<std::string>& text) {
    if (text) target[key] = *text;
  };
  put(activity, "details", pick(update.details, settings.details));
  put(activity, "state", pick(update.state, settings.state));

  json assets = json::object();
  put(assets, "large_image", pick(update.large_image_key, settings.large_image));
  put(assets, "large_text", pick(update.large_image_text, settings.large_text));
  put(assets, "small_image", pick(update.small_image_key, settings.small_image));
  put(assets, "small_text", pick(update.small_image_text, settings.small_text));
  if (!assets.empty()) activity["assets"] = std::move(assets);

  if (update.start_timestamp) activity["timestamps"] = json{{"start", *update.start_timestamp}};
  return activity;
}

Status apply_presence_update(DiscordClient& client, const PresenceSettings& settings,
                             PresenceUpdate update) {
  return client.set_activity(presence_activity(settings, update));
}

void presence_thread_main(PresenceReceiver receiver, PresenceSettings settings, PresenceLog log) {
  if (!settings.client_id) return;
  if (!log) log = [](std::string_view) {};
  auto created = DiscordClient::create(*settings.client_id);
  if (!created.ok()) {
    log(std::string(kPresenceCreateFailedText) + created.error().full_text());
    return;
  }
  DiscordClient& client = *created;
  // Only the first connection decides whether presence is on for this run.
  if (Status connected = client.connect(); !connected.ok()) {
    log(std::string(kPresenceConnectFailedText) + connected.error().full_text());
    return;
  }
  log(std::string(kPresenceConnectedText));
  if (Status shown = apply_presence_update(client, settings, {}); !shown.ok()) {
    log(std::string(kPresenceDefaultsFailedText) + shown.error().full_text());
  }

  auto reconnect = [&] {
    if (Status again = client.connect(); !again.ok()) {
      log(std::string(kPresenceReconnectFailedText) + again.error().full_text());
      return false;
    }
    log(std::string(kPresenceReconnectedText));
    return true;
  };
  auto deliver = [&](const PresenceMessage& message) {
    if (const auto* update = std::get_if<PresenceUpdate>(&message))
      return apply_presence_update(client, settings, *update);
    return client.clear_activity();
  };

  while (auto message = receiver.recv()) {
    client.poll();
    if (!client.connected() && !reconnect()) continue;
    Status sent = deliver(*message);
    // Discord may close the connection just as the frame goes out: one fresh attempt, so the
    // message is not lost.
    if (!sent.ok() && !client.connected() && reconnect()) sent = deliver(*message);
    if (!sent.ok()) {
      const bool update = std::holds_alternative<PresenceUpdate>(*message);
      log(std::string(update ? kPresenceUpdateFailedText : kPresenceClearFailedText) +
          sent.error().full_text());
    }
  }
  client.close();
}

}  // namespace launcher::game
