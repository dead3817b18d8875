// A window backend without a display, for tests and the headless driver: in-memory
// windows, recorded events, a scripted folder dialog. Calls from "pages" are made through
// invoke(). Events are recorded for tests, or handed in batches to a listener.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "desktop/app.h"
#include "desktop/assets.h"
#include "desktop/backend.h"

namespace launcher::desktop {

struct HeadlessWindow {
  context::WindowOptions spec;
  bool visible = false;
  bool minimized = false;
  int drags = 0;
  bool closed = false;
};

class HeadlessBackend : public Backend {
 public:
  HeadlessBackend();
  ~HeadlessBackend() override;

  Status open(BackendHost& host, const AppDescription& description) override;
  int run() override;
  void quit(int code) override;
  bool on_main_thread() const override;
  bool post(std::function<void()> fn) override;
  Status window_op(std::string_view label, WindowOp op) override;
  void deliver(Event event) override;
  std::optional<std::string> pick_folder(std::optional<std::string> start) override;

  // A call from the page of `window`, made on the event loop; `on_answer` runs on the
  // thread that answers.
  void invoke(std::string window, std::string name, nlohmann::json args,
              std::function<void(Answer)> on_answer);
  // The same, waiting for the answer (never call it on the loop thread).
  Answer invoke_wait(std::string window, std::string name, nlohmann::json args,
                     std::chrono::milliseconds timeout = std::chrono::seconds(30));

  std::vector<Event> events() const;
  void clear_events();
  // Waits until at least `count` events were recorded.
  bool wait_for_events(std::size_t count,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  // Takes the events on the event loop instead of recording them: each call gets, in the
  // order they were delivered, the events that arrived since the previous call (at most
  // kEventBatchDelay after the first of them, and before any job posted later runs), so a
  // page of this backend is reached once per batch however many events there are.
  using BatchListener = std::function<void(std::vector<Event> batch)>;
  void set_batch_listener(BatchListener listener);

  // The next folder dialog answers this (none: cancelled); unscripted dialogs cancel.
  void script_folder_answer(std::optional<std::string> answer);
  // The start folders the dialogs were opened with, in order.
  std::vector<std::optional<std::string>> folder_requests() const;

  std::optional<HeadlessWindow> window(std::string_view label) const;
  // What the asset protocol answers for a page URL path.
  AssetResponse fetch(std::string_view path) const;

  bool running() const;

 private:
  void flush_events();

  BackendHost* host_ = nullptr;
  std::shared_ptr<const AssetSource> assets_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::deque<std::function<void()>> queue_;
  bool running_ = false;
  bool quit_ = false;
  bool ended_ = false;
  int exit_code_ = 0;
  std::thread::id loop_thread_;

  std::map<std::string, HeadlessWindow, std::less<>> windows_;
  std::vector<Event> events_;
  BatchListener batch_listener_;
  std::vector<Event> pending_events_;                // for the batch listener, not yet handed over
  std::chrono::steady_clock::time_point flush_due_;  // when pending_events_ go at the latest
  std::deque<std::optional<std::string>> folder_answers_;
  std::vector<std::optional<std::string>> folder_requests_;
};

// Runs an application's event loop on a thread of its own; ends it when destroyed.
class BackgroundLoop {
 public:
  explicit BackgroundLoop(App app);
  ~BackgroundLoop();
  BackgroundLoop(const BackgroundLoop&) = delete;
  BackgroundLoop& operator=(const BackgroundLoop&) = delete;

  AppHandle handle() const { return handle_; }
  // Waits until the loop ends; its exit code.
  int join();

 private:
  App app_;
  AppHandle handle_;
  std::thread thread_;
  int code_ = 0;
};

}  // namespace launcher::desktop
