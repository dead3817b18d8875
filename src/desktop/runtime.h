// The async runtime that command tasks run on: a worker pool for tasks, a blocking pool
// for file work and dialogs, and timers.
//
// Tasks run detached: nothing waits for them and nothing cancels them. A job that ends by
// an exception is caught at the top of its thread and reported to standard error, so no
// exception ever leaves a pool thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>

namespace launcher::desktop {

// A pool that grows a thread whenever every thread is busy (up to `max_threads`) and lets
// a thread go after it has been idle for `idle_timeout`. Long blocking jobs therefore never
// hold back later ones while the cap is not reached.
class ThreadPool {
 public:
  ThreadPool(std::string name, std::size_t max_threads, std::chrono::milliseconds idle_timeout);
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;
  // Lets the idle threads go and waits until every running job has ended.
  ~ThreadPool();

  // Throws std::system_error when no thread of the pool runs and none can be started; the
  // job is then not kept.
  void submit(std::function<void()> job);

 private:
  void worker_loop();

  std::string name_;
  std::size_t max_threads_;
  std::chrono::milliseconds idle_timeout_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::condition_variable gone_;
  std::size_t threads_ = 0;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

class Runtime {
 public:
  Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
  ~Runtime();

  // Runs `task` detached on a worker thread. Throws std::system_error (and keeps nothing)
  // when no worker can run it.
  void spawn(std::function<void()> task);

  // Runs `work` on the blocking pool; the future gives its result (or rethrows its exception).
  template <typename F>
  auto spawn_blocking(F work) -> std::future<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    auto job = std::make_shared<std::packaged_task<R()>>(std::move(work));
    std::future<R> result = job->get_future();
    blocking_.submit([job] { (*job)(); });
    return result;
  }

  // Runs `task` on a worker thread once `delay` has passed; on the timer's own thread when
  // no worker can run it, so that it is never dropped.
  void after(std::chrono::milliseconds delay, std::function<void()> task);

 private:
  struct Timers;
  ThreadPool workers_;
  ThreadPool blocking_;
  std::unique_ptr<Timers> timers_;
};

// The process-wide runtime, created on first use and alive until the process ends.
Runtime& shared_runtime();

// Runs `job`, reporting an escaping exception to standard error under `where`.
void run_guarded(const char* where, const std::function<void()>& job) noexcept;

}  // namespace launcher::desktop
