// A flag that asks running work to stop, with a wait that ends early when it is raised.
// The download stage raises it when one file fails, so the other transfers and their
// pauses end instead of running on.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace launcher::flows {

class Cancellation {
 public:
  void cancel() {
    {
      std::lock_guard lock(mutex_);
      cancelled_ = true;
    }
    changed_.notify_all();
  }

  bool cancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
  }

  // Waits `duration`; true when cancelled before or during the wait.
  bool wait_for(std::chrono::milliseconds duration) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, duration, [this] { return cancelled_; });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool cancelled_ = false;
};

}  // namespace launcher::flows
