// The interface between the application core and a window backend (GTK, headless).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "desktop/command.h"
#include "desktop/config.h"

namespace launcher::desktop {

enum class WindowOp { Minimize, StartDrag, Close, Show, Hide };

// One event as it leaves the application: the name, the payload as JSON text, and the
// handle it was emitted through (a window's label, or empty for the application). A value
// emitted under several names and through several handles shares one payload.
struct Event {
  std::string_view name;  // event_name(): lives as long as the process
  std::shared_ptr<const std::string> shared_payload;
  std::string source;

  const std::string& payload() const { return *shared_payload; }
};

// The lasting text of an event name: every emission of one name refers to the same text,
// which is never freed, so an event carries its name without a copy.
std::string_view event_name(std::string_view name);

// How long an event waits for the ones that follow before the pages get them all at once:
// a flow reporting every file would otherwise wake the event loop for nearly every event.
// Anything else the loop runs (an answer to a page) hands the waiting events over first.
inline constexpr std::chrono::milliseconds kEventBatchDelay{4};

// What the core offers a backend. Called on the main thread.
class BackendHost {
 public:
  virtual ~BackendHost() = default;
  // One call from a page of window `window`; the responder carries the answer back.
  virtual void dispatch(std::string_view window, std::string name, nlohmann::json args,
                        Responder responder) = 0;
  // The event loop has started; runs the setup hook.
  virtual void loop_started() = 0;
  // A window has gone away (closed by its frame or by a close request).
  virtual void window_closed(std::string_view label) = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Creates the windows of `description`; main thread, before run().
  virtual Status open(BackendHost& host, const AppDescription& description) = 0;
  // Runs the event loop on the calling thread until quit(); calls host.loop_started() first.
  virtual int run() = 0;
  // Ends the event loop with `code`; any thread.
  virtual void quit(int code) = 0;

  virtual bool on_main_thread() const = 0;
  // Queues `fn` to the event loop; false when the loop has ended. Any thread.
  virtual bool post(std::function<void()> fn) = 0;

  // Acts on a window; main thread only.
  virtual Status window_op(std::string_view label, WindowOp op) = 0;
  // Delivers an event to the listeners of every page; any thread, never blocks on a page.
  virtual void deliver(Event event) = 0;

  // Shows a folder dialog and waits for the choice; none when cancelled. Not on the main
  // thread: the dialog runs on the event loop while the caller waits.
  virtual std::optional<std::string> pick_folder(std::optional<std::string> start) = 0;
};

}  // namespace launcher::desktop
