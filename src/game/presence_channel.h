// The way to the presence worker: an unbounded channel of PresenceMessage with many
// senders and one receiver, and the worker thread that owns the Discord connection.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "records/presence_update.h"

namespace launcher::game {

struct PresenceSettings {
  std::optional<std::string> client_id;
  std::optional<std::string> details;
  std::optional<std::string> state;
  std::optional<std::string> large_image;
  std::optional<std::string> large_text;
  std::optional<std::string> small_image;
  std::optional<std::string> small_text;

  bool operator==(const PresenceSettings&) const = default;
};

namespace detail {

template <typename T>
struct ChannelCore {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<T> queue;
  int senders = 0;
  bool receiver_gone = false;
};

}  // namespace detail

template <typename T>
class ChannelReceiver;

// A sending end; copies are further senders. Sending never blocks.
template <typename T>
class ChannelSender {
 public:
  ChannelSender(const ChannelSender& other) : core_(other.core_) { add(); }
  ChannelSender(ChannelSender&& other) noexcept = default;
  ChannelSender& operator=(ChannelSender other) noexcept {
    std::swap(core_, other.core_);
    return *this;
  }
  ~ChannelSender() {
    if (!core_) return;
    std::lock_guard lock(core_->mutex);
    if (--core_->senders == 0) core_->ready.notify_all();
  }

  // None when sent; the message back when the receiver has gone.
  std::optional<T> send(T message) const {
    std::lock_guard lock(core_->mutex);
    if (core_->receiver_gone) return std::optional<T>(std::move(message));
    core_->queue.push_back(std::move(message));
    core_->ready.notify_one();
    return std::nullopt;
  }

 private:
  template <typename U>
  friend std::pair<ChannelSender<U>, ChannelReceiver<U>> make_channel();
  explicit ChannelSender(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) {
    add();
  }
  void add() {
    std::lock_guard lock(core_->mutex);
    ++core_->senders;
  }
  std::shared_ptr<detail::ChannelCore<T>> core_;
};

// The one receiving end.
template <typename T>
class ChannelReceiver {
 public:
  ChannelReceiver(ChannelReceiver&&) noexcept = default;
  ~ChannelReceiver() {
    if (!core_) return;
    std::lock_guard lock(core_->mutex);
    core_->receiver_gone = true;
    core_->queue.clear();
  }

  // The next message in the order sent; none once no sender is left and all is taken.
  std::optional<T> recv() {
    std::unique_lock lock(core_->mutex);
    core_->ready.wait(lock, [this] { return !core_->queue.empty() || core_->senders == 0; });
    if (core_->queue.empty()) return std::nullopt;
    T message = std::move(core_->queue.front());
    core_->queue.pop_front();
    return message;
  }

 private:
  template <typename U>
  friend std::pair<ChannelSender<U>, ChannelReceiver<U>> make_channel();
  explicit ChannelReceiver(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) {}
  std::shared_ptr<detail::ChannelCore<T>> core_;
};

template <typename T>
std::pair<ChannelSender<T>, ChannelReceiver<T>> make_channel() {
  auto core = std::make_shared<detail::ChannelCore<T>>();
  return {ChannelSender<T>(core), ChannelReceiver<T>(core)};
}

// Removes the activity until the next update.
struct PresenceClear {
  bool operator==(const PresenceClear&) const = default;
};

// An update (merged with the settings' texts by the worker) or a clear.
using PresenceMessage = std::variant<PresenceUpdate, PresenceClear>;
using PresenceSender = ChannelSender<PresenceMessage>;
using PresenceReceiver = ChannelReceiver<PresenceMessage>;

// How the presence code writes its log lines.
using PresenceLog = std::function<void(std::string_view line)>;

// Logged when presence is off for want of a client id.
inline constexpr std::string_view kPresenceDisabledText =
    "Статус в Discord выключен: не задан идентификатор приложения Discord.";
// Written to standard error when the worker thread cannot start; the process then ends.
inline constexpr std::string_view kPresenceThreadFailedText =
    "Не удалось запустить поток статуса Discord";

// With a client id that is not blank: starts the worker (detached, for the rest of the
// process) and gives the sending end. Without one: logs kPresenceDisabledText and gives
// none.
std::optional<PresenceSender> start_presence_thread(PresenceSettings settings, PresenceLog log);

// The worker: takes the messages in the order sent until no sender is left.
void presence_thread_main(PresenceReceiver receiver, PresenceSettings settings, PresenceLog log);

}  // namespace launcher::game
