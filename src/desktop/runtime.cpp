#include "desktop/runtime.h"

#include <cstdio>
#include <exception>
#include <map>
#include <thread>

namespace launcher::desktop {

void run_guarded(const char* where, const std::function<void()>& job) noexcept {
  try {
    job();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: a job ended by an exception: %s\n", where, e.what());
  } catch (...) {
    std::fprintf(stderr, "%s: a job ended by an unknown exception\n", where);
  }
}

ThreadPool::ThreadPool(std::string name, std::size_t max_threads,
                       std::chrono::milliseconds idle_timeout)
    : name_(std::move(name)),
      max_threads_(max_threads == 0 ? 1 : max_threads),
      idle_timeout_(idle_timeout) {}

ThreadPool::~ThreadPool() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  wake_.notify_all();
  gone_.wait(lock, [this] { return threads_ == 0; });
}

void ThreadPool::submit(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  jobs_.push_back(std::move(job));
  // More queued jobs than idle threads to take them: start another thread.
  if (jobs_.size() > idle_ && threads_ < max_threads_) {
    ++threads_;
    try {
      std::thread([this] { worker_loop(); }).detach();
    } catch (const std::system_error& e) {
      --threads_;
      std::fprintf(stderr, "%s: cannot start a thread: %s\n", name_.c_str(), e.what());
      if (threads_ == 0) {
        // No thread will ever take it: the caller gets the job back as a failure.
        jobs_.pop_back();
        throw;
      }
    }
  } else {
    wake_.notify_one();
  }
}

void ThreadPool::worker_loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    bool woke = wake_.wait_for(lock, idle_timeout_, [this] { return !jobs_.empty() || stopping_; });
    --idle_;
    if (!woke || jobs_.empty()) break;  // idle too long, or stopping with nothing left
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    run_guarded(name_.c_str(), job);
    job = nullptr;  // release captures outside the lock
    lock.lock();
  }
  --threads_;
  if (threads_ == 0) gone_.notify_all();
}

struct Runtime::Timers {
  std::mutex mutex;
  std::condition_variable wake;
  std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> due;
  bool stopping = false;
  std::thread thread;
};

Runtime::Runtime()
    : workers_("runtime worker", 256, std::chrono::seconds(10)),
      blocking_("blocking pool", 512, std::chrono::seconds(10)),
      timers_(std::make_unique<Timers>()) {
  timers_->thread = std::thread([this] {
    Timers& t = *timers_;
    std::unique_lock lock(t.mutex);
    while (!t.stopping) {
      if (t.due.empty()) {
        t.wake.wait(lock);
        continue;
      }
      auto first = t.due.begin();
      if (t.wake.wait_until(lock, first->first) == std::cv_status::no_timeout) continue;
      first = t.due.begin();
      if (first == t.due.end() || first->first > std::chrono::steady_clock::now()) continue;
      auto task = std::move(first->second);
      t.due.erase(first);
      lock.unlock();
      try {
        spawn(task);
      } catch (const std::exception&) {
        // No worker can take it: run it here rather than drop it (it may owe an answer).
        run_guarded("timer", task);
      }
      lock.lock();
    }
  });
}

Runtime::~Runtime() {
  {
    std::lock_guard lock(timers_->mutex);
    timers_->stopping = true;
  }
  timers_->wake.notify_all();
  timers_->thread.join();
}

void Runtime::spawn(std::function<void()> task) {
  workers_.submit(std::move(task));
}

void Runtime::after(std::chrono::milliseconds delay, std::function<void()> task) {
  {
    std::lock_guard lock(timers_->mutex);
    timers_->due.emplace(std::chrono::steady_clock::now() + delay, std::move(task));
  }
  timers_->wake.notify_all();
}

Runtime& shared_runtime() {
  // Never freed: detached tasks may still run while the process ends.
  static Runtime* runtime = new Runtime();
  return *runtime;
}

}  // namespace launcher::desktop
