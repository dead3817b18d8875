/*
 * Stands in for a windowing toolkit without a display: windows are plain records in a map, and the
 * thread that calls run() acts as the main thread, working through a queue of posted jobs. One
 * mutex guards the windows, queues and events, and it is released before the host, a listener or a
 * job is called, since these may call back in. Page calls travel as posted jobs and answer through
 * a callback. Events go to the batch listener in groups, or are just recorded when none is set.
 * open() comes before run(), as it supplies the host.
 */
#include "desktop/headless/headless_backend.h"

#include <future>

namespace launcher::desktop {

HeadlessBackend::HeadlessBackend() = default;
HeadlessBackend::~HeadlessBackend() = default;

Status HeadlessBackend::open(BackendHost& host, const AppDescription& description) {
  std::lock_guard lock(mutex_);
  host_ = &host;
  assets_ = description.assets;
  for (const auto& spec : description.windows) {
    HeadlessWindow w;
    w.spec = spec;
    w.visible = spec.visible;
    windows_[spec.label] = w;
  }
  return {};
}

int HeadlessBackend::run() {
  {
    std::lock_guard lock(mutex_);
    loop_thread_ = std::this_thread::get_id();
    running_ = true;
  }
  // Runs before the first job but with running_ already set, so on_main_thread() is true inside
  // it.
  if (host_) run_guarded("headless loop", [this] { host_->loop_started(); });
  std::unique_lock lock(mutex_);
  // Each pass does one thing and starts over, so quit_ is checked again after every job.
  for (;;) {
    if (quit_) break;
    const bool events_waiting = !pending_events_.empty();
    // Waiting events go before any job: an answer never overtakes the events before it.
    if (events_waiting && (!queue_.empty() || std::chrono::steady_clock::now() >= flush_due_)) {
      // A queued job forces events out before flush_due_; the job itself then runs on a later
      // pass.
      lock.unlock();
      flush_events();
      lock.lock();
      continue;
    }
    if (!queue_.empty()) {
      auto fn = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      run_guarded("headless loop", fn);
      // Destroys the job's captures while unlocked; a destructor calling back into the backend
      // would otherwise block on the mutex.
      fn = nullptr;
      lock.lock();
      continue;
    }
    if (events_waiting)
      changed_.wait_until(lock, flush_due_);
    else
      changed_.wait(lock);
  }
  running_ = false;
  ended_ = true;
  queue_.clear();
  changed_.notify_all();
  lock.unlock();
  flush_events();  // what was emitted before the end still reaches the listener
  return exit_code_;
}

void HeadlessBackend::quit(int code) {
  std::lock_guard lock(mutex_);
  // The first call wins: quit(3) followed by quit(0) still ends with 3.
  if (quit_) return;
  quit_ = true;
  exit_code_ = code;
  changed_.notify_all();
}

bool HeadlessBackend::on_main_thread() const {
  std::lock_guard lock(mutex_);
  return running_ && std::this_thread::get_id() == loop_thread_;
}

// True means queued, not run: a quit() before the job's turn drops it.
bool HeadlessBackend::post(std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  if (quit_ || ended_) return false;
  queue_.push_back(std::move(fn));
  changed_.notify_all();
  return true;
}

Status HeadlessBackend::window_op(std::string_view label, WindowOp op) {
  bool closed = false;
  {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    // A closed window keeps its record, so window() can still report it, but operations treat it
    // as missing.
    if (it == windows_.end() || it->second.closed)
      return Error("window \"" + std::string(label) + "\" does not exist");
    HeadlessWindow& w = it->second;
    switch (op) {
      case WindowOp::Minimize:
        w.minimized = true;
        break;
      case WindowOp::StartDrag:
        ++w.drags;
        break;
      case WindowOp::Show:
        w.visible = true;
        break;
      case WindowOp::Hide:
        w.visible = false;
        break;
      case WindowOp::Close:
        w.closed = true;
        w.visible = false;
        closed = true;
        break;
    }
    changed_.notify_all();
  }
  // Told once per window, because a second Close fails the lookup above.
  if (closed && host_) host_->window_closed(label);
  return {};
}

void HeadlessBackend::deliver(Event event) {
  std::lock_guard lock(mutex_);
  if (!batch_listener_) {
    events_.push_back(std::move(event));
    changed_.notify_all();
    return;
  }
  const bool first = pending_events_.empty();
  pending_events_.push_back(std::move(event));
  // Only the first event of a batch wakes the loop, to set its deadline.
  if (!first || ended_) return;
  // Later events don't move this deadline, so a steady stream cannot put off the flush.
  flush_due_ = std::chrono::steady_clock::now() + kEventBatchDelay;
  changed_.notify_all();
}

void HeadlessBackend::flush_events() {
  std::vector<Event> batch;
  BatchListener listener;
  {
    std::lock_guard lock(mutex_);
    // Leaves the pending list empty, so the next event starts a new batch with its own deadline.
    batch.swap(pending_events_);
    listener = batch_listener_;
  }
  if (listener && !batch.empty()) listener(std::move(batch));
}

std::optional<std::string> HeadlessBackend::pick_folder(std::optional<std::string> start) {
  // Like a real dialog, the choice is made on the event loop while the caller waits.
  auto choice = std::make_shared<std::promise<std::optional<std::string>>>();
  auto answer = choice->get_future();
  auto show = [this, choice, start = std::move(start)] {
    std::optional<std::string> picked;
    {
      std::lock_guard lock(mutex_);
      folder_requests_.push_back(start);
      // Scripted answers are used in order; with none left the result is empty, like a cancelled
      // dialog.
      if (!folder_answers_.empty()) {
        picked = std::move(folder_answers_.front());
        folder_answers_.pop_front();
      }
    }
    choice->set_value(std::move(picked));
  };
  // The loop thread must run the choice directly, as waiting for a posted job would block the
  // thread that has to run it.
  if (on_main_thread()) {
    show();
  } else if (!post(show)) {
    return std::nullopt;
  }
  return answer.get();
}

void HeadlessBackend::invoke(std::string window, std::string name, nlohmann::json args,
                             std::function<void(Answer)> on_answer) {
  // The window is looked up when the job runs, so a close that happens in between counts.
  // on_answer is copied, not moved, because the refusal below still needs it.
  auto call = [this, window = std::move(window), name = std::move(name), args = std::move(args),
               on_answer]() mutable {
    bool open = false;
    {
      std::lock_guard lock(mutex_);
      auto it = windows_.find(window);
      open = it != windows_.end() && !it->second.closed;
    }
    if (!open) {
      on_answer(Answer::error("window \"" + window + "\" does not exist"));
      return;
    }
    host_->dispatch(window, std::move(name), std::move(args), Responder(on_answer));
  };
  if (!post(std::move(call))) on_answer(Answer::error("the event loop no longer runs"));
}

Answer HeadlessBackend::invoke_wait(std::string window, std::string name, nlohmann::json args,
                                    std::chrono::milliseconds timeout) {
  // Shared with the callback, so an answer arriving after the timeout still has a promise to set.
  // Call this off the loop thread, which cannot run the job while it waits.
  auto result = std::make_shared<std::promise<Answer>>();
  auto answer = result->get_future();
  invoke(std::move(window), std::move(name), std::move(args),
         [result](Answer a) { result->set_value(std::move(a)); });
  if (answer.wait_for(timeout) != std::future_status::ready)
    return Answer::error("no answer within the time limit");
  return answer.get();
}

std::vector<Event> HeadlessBackend::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

void HeadlessBackend::clear_events() {
  std::lock_guard lock(mutex_);
  events_.clear();
}

// Counts recorded events only; those handed to a batch listener never appear here.
bool HeadlessBackend::wait_for_events(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return events_.size() >= count; });
}

void HeadlessBackend::set_batch_listener(BatchListener listener) {
  std::lock_guard lock(mutex_);
  batch_listener_ = std::move(listener);
}

void HeadlessBackend::script_folder_answer(std::optional<std::string> answer) {
  std::lock_guard lock(mutex_);
  folder_answers_.push_back(std::move(answer));
}

std::vector<std::optional<std::string>> HeadlessBackend::folder_requests() const {
  std::lock_guard lock(mutex_);
  return folder_requests_;
}

std::optional<HeadlessWindow> HeadlessBackend::window(std::string_view label) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return it->second;
}

AssetResponse HeadlessBackend::fetch(std::string_view path) const {
  return serve_asset(assets_.get(), path);
}

bool HeadlessBackend::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

BackgroundLoop::BackgroundLoop(App app) : app_(std::move(app)), handle_(app_.handle()) {
  // Started in the body, once app_ and handle_ are both set, because the thread uses app_ at once.
  thread_ = std::thread([this] { code_ = app_.run(); });
}

BackgroundLoop::~BackgroundLoop() {
  if (thread_.joinable()) {
    // The exit request must precede the join, which would otherwise wait on a loop nobody has
    // stopped.
    handle_.exit(0);
    thread_.join();
  }
}

int BackgroundLoop::join() {
  // code_ is written by the thread, so it is read only after joining; a repeated call returns the
  // same code.
  if (thread_.joinable()) thread_.join();
  return code_;
}

}  // namespace launcher::desktop
