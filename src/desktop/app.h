// The application: builder with plugins, managed state looked up by type, one command
// handler and a setup hook; handles to the application and its windows; the command
// request with its argument extraction.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "core/error.h"
#include "desktop/backend.h"
#include "desktop/command.h"
#include "desktop/config.h"
#include "desktop/runtime.h"

namespace launcher::desktop {

namespace detail {
class AppCore;
}

class Window;
class Plugin;

// A shared handle to the running application; copies share it. Usable from any thread.
class AppHandle {
 public:
  AppHandle() = default;

  bool valid() const { return core_ != nullptr; }

  // The window with this label while it exists.
  std::optional<Window> get_window(std::string_view label) const;
  // Plain emit to every listener of every page; failures are dropped.
  void emit(std::string_view event, std::string payload_json) const;
  // The same with a payload that other emissions share.
  void emit(std::string_view event, std::shared_ptr<const std::string> payload_json) const;

  // The managed value of type T, or null when none is managed.
  template <typename T>
  std::shared_ptr<T> try_state() const {
    return std::static_pointer_cast<T>(find_state(std::type_index(typeid(T))));
  }

  // The package version text.
  const std::string& version() const;
  Runtime& runtime() const { return shared_runtime(); }

  // The registered plugin of type P, or null.
  template <typename P>
  P* plugin() const {
    for (Plugin* p : plugins())
      if (auto* found = dynamic_cast<P*>(p)) return found;
    return nullptr;
  }

  // Ends the event loop with `code`.
  void exit(int code) const;

 private:
  friend class detail::AppCore;
  friend class Window;
  explicit AppHandle(std::shared_ptr<detail::AppCore> core) : core_(std::move(core)) {}
  std::shared_ptr<void> find_state(std::type_index type) const;
  std::vector<Plugin*> plugins() const;

  std::shared_ptr<detail::AppCore> core_;
};

// A handle to one window by its label. The operations fail with the framework's text when
// the window is gone or the event loop no longer runs.
class Window {
 public:
  const std::string& label() const { return label_; }
  const AppHandle& app() const { return app_; }

  // On the main thread at once, from any other thread queued to the event loop.
  Status minimize() const;
  Status start_drag() const;
  Status show() const;
  // Hides the window without closing it; a hidden window still keeps the application alive.
  Status hide() const;
  // Always queued, so the window's close handling runs as for a close by its frame.
  Status close() const;
  // The same plain emit as AppHandle::emit, through this window's handle.
  void emit(std::string_view event, std::string payload_json) const;
  void emit(std::string_view event, std::shared_ptr<const std::string> payload_json) const;

 private:
  friend class AppHandle;
  friend class CommandRequest;
  friend class detail::AppCore;
  Window(AppHandle app, std::string label) : app_(std::move(app)), label_(std::move(label)) {}
  Status run_op(WindowOp op, bool always_queue) const;

  AppHandle app_;
  std::string label_;
};

// The framework's texts for failed argument extraction.
Error argument_error(std::string_view command, std::string_view key, std::string_view detail);
Error state_error(std::string_view command, std::string_view key);

// One call from a page. The handler borrows it; a command that runs later moves it away.
class CommandRequest {
 public:
  CommandRequest(std::string name, nlohmann::json args, std::string window, AppHandle app,
                 Responder responder);

  const std::string& name() const { return name_; }
  const nlohmann::json& args() const { return args_; }
  const std::string& window_label() const { return window_; }
  const AppHandle& app() const { return app_; }
  Window window() const;
  const Responder& responder() const { return responder_; }
  // The request's place in the order requests arrived in (process-wide, increasing):
  // bodies that must apply in that order (settings saves) compare it.
  std::uint64_t arrival() const { return arrival_; }
  bool respond(Answer answer) const { return responder_.respond(std::move(answer)); }

  // The entry under `key`; missing (or arguments that are no object) is an argument error.
  Result<const nlohmann::json*> arg(std::string_view key) const;
  Result<std::string> text_arg(std::string_view key) const;
  Result<std::vector<std::string>> text_list_arg(std::string_view key) const;
  // A missing key or null gives none.
  Result<std::optional<std::string>> optional_text_arg(std::string_view key) const;

  // A record read by `read` (Result<T>(const nlohmann::json&)) from the entry under `key`.
  template <typename T, typename Reader>
  Result<T> record_arg(std::string_view key, Reader&& read) const {
    auto entry = arg(key);
    if (!entry.ok()) return std::move(entry).error();
    Result<T> value = read(**entry);
    if (!value.ok()) return argument_error(name_, key, value.error().full_text());
    return value;
  }

  // The managed state of type T; the key names it in the error.
  template <typename T>
  Result<std::shared_ptr<T>> state_arg(std::string_view key) const {
    if (auto found = app_.try_state<T>()) return found;
    return state_error(name_, key);
  }

 private:
  std::string name_;
  nlohmann::json args_;
  std::string window_;
  AppHandle app_;
  Responder responder_;
  std::uint64_t arrival_;
};

// The program's command handler: true when the name is one of its commands (the request
// has then been answered or taken over); false leaves the request to the framework, which
// answers that no such command exists.
using InvokeHandler = std::function<bool(CommandRequest&)>;
// Runs once on the main thread when the event loop starts.
using SetupHook = std::function<Status(AppHandle&)>;

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string name() const = 0;
  // Called once while the application is built, in the order of registration.
  virtual Status setup(Backend& backend, const nlohmann::json& config) = 0;
  // A "plugin:<name>|<command>" call that access let through; false: no such command.
  virtual bool handle(std::string_view command, CommandRequest& request) {
    (void)command;
    (void)request;
    return false;
  }
};

class App {
 public:
  AppHandle handle() const;
  // Runs the event loop on the calling thread until the application exits.
  int run();

 private:
  friend class Builder;
  explicit App(std::shared_ptr<detail::AppCore> core) : core_(std::move(core)) {}
  std::shared_ptr<detail::AppCore> core_;
};

class Builder {
 public:
  Builder();
  ~Builder();
  Builder(Builder&&) noexcept;
  Builder& operator=(Builder&&) noexcept;

  // A plugin with a name already registered replaces the earlier one.
  Builder& plugin(std::unique_ptr<Plugin> plugin);
  // One value per type; a second value of the same type is ignored.
  template <typename T>
  Builder& manage(std::shared_ptr<T> value) {
    return manage_erased(std::type_index(typeid(T)), std::move(value));
  }
  Builder& invoke_handler(InvokeHandler handler);
  Builder& setup(SetupHook hook);

  // Sets up the plugins in order (the first failure stops the build) and creates the
  // windows on `backend`. Call on the thread that will run the event loop.
  Result<App> build(AppDescription description, std::shared_ptr<Backend> backend);

 private:
  Builder& manage_erased(std::type_index type, std::shared_ptr<void> value);
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace launcher::desktop
