#include "desktop/app.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>

#include "core/json_nesting.h"

namespace launcher::desktop {

std::string_view event_name(std::string_view name) {
  // A program has a handful of event names; each thread remembers the last few it used.
  thread_local std::array<std::string_view, 8> recent{};
  thread_local std::size_t next = 0;
  for (std::string_view known : recent)
    if (known.data() != nullptr && known == name) return known;
  static std::mutex mutex;
  static auto* names = new std::set<std::string, std::less<>>();  // never freed, by design
  std::string_view kept;
  {
    std::lock_guard lock(mutex);
    auto it = names->find(name);
    if (it == names->end()) it = names->emplace(name).first;
    kept = *it;
  }
  recent[next++ % recent.size()] = kept;
  return kept;
}

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

std::string in_quotes(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

}  // namespace

Error argument_error(std::string_view command, std::string_view key, std::string_view detail) {
  std::string message = "invalid argument " + in_quotes(key) + " of command " + in_quotes(command);
  if (!detail.empty()) message += ": " + std::string(detail);
  return Error(std::move(message));
}

Error state_error(std::string_view command, std::string_view key) {
  return Error("no managed state for argument " + in_quotes(key) + " of command " +
               in_quotes(command));
}

namespace detail {

class AppCore : public BackendHost, public std::enable_shared_from_this<AppCore> {
 public:
  AppDescription description;
  std::shared_ptr<Backend> backend;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states;
  std::vector<std::unique_ptr<Plugin>> plugins;
  InvokeHandler handler;
  SetupHook setup_hook;

  AppHandle handle() { return AppHandle(shared_from_this()); }

  // Open windows and whether each is shown.
  mutable std::mutex windows_mutex;
  std::map<std::string, bool, std::less<>> windows;

  bool has_window(std::string_view label) const {
    std::lock_guard lock(windows_mutex);
    return windows.find(label) != windows.end();
  }

  Status window_op(const std::string& label, WindowOp op, bool always_queue) {
    if (!has_window(label)) return Error("window " + in_quotes(label) + " does not exist");
    if (!always_queue && backend->on_main_thread()) return apply_window_op(label, op);
    auto self = shared_from_this();
    bool queued = backend->post([self, label, op] {
      Status done = self->apply_window_op(label, op);
      (void)done;  // a queued request has been answered already
    });
    if (!queued)
      return Error("the event loop no longer runs: the window request was not delivered");
    return {};
  }

  Status apply_window_op(const std::string& label, WindowOp op) {
    if (!has_window(label)) return Error("window " + in_quotes(label) + " does not exist");
    Status done = backend->window_op(label, op);
    if (done.ok() && op == WindowOp::Show) {
      std::lock_guard lock(windows_mutex);
      if (auto it = windows.find(label); it != windows.end()) it->second = true;
    }
    return done;
  }

  void emit(std::string_view event, std::shared_ptr<const std::string> payload,
            std::string_view source) {
    backend->deliver(Event{event_name(event), std::move(payload), std::string(source)});
  }

  // BackendHost
  void dispatch(std::string_view window, std::string name, nlohmann::json args,
                Responder responder) override {
    // Nothing may walk the arguments before they meet the nesting budget.
    if (!json_nesting_within(args)) {
      responder.respond(Answer::error("Аргументы команды " + in_quotes(name) + " вложены глубже " +
                                      std::to_string(kJsonMaxOpenLevels) + " уровней"));
      return;
    }
    CommandRequest request(std::move(name), std::move(args), std::string(window), handle(),
                           std::move(responder));
    std::string_view command = request.name();
    if (command.substr(0, kPluginPrefix.size()) == kPluginPrefix) {
      dispatch_plugin(command.substr(kPluginPrefix.size()), request);
      return;
    }
    bool matched = false;
    if (handler) {
      try {
        matched = handler(request);
      } catch (const std::exception& e) {
        request.respond(
            Answer::error(std::string("command ") + in_quotes(command) + " failed: " + e.what()));
        return;
      }
    }
    if (!matched && !request.responder().answered())
      request.respond(Answer::error("command " + in_quotes(command) + " not found"));
  }

  void dispatch_plugin(std::string_view call, CommandRequest& request) {
    auto bar = call.find('|');
    std::string_view plugin_name = call.substr(0, bar);
    std::string_view command =
        bar == std::string_view::npos ? std::string_view() : call.substr(bar + 1);
    Status allowed = description.plugin_access
                         ? description.plugin_access(plugin_name, command, request.window_label())
                         : Status(Error(request.name() + " not allowed: no permission is granted"));
    if (!allowed.ok()) {
      request.respond(Answer::error(allowed.error().short_text()));
      return;
    }
    for (auto& plugin : plugins) {
      if (plugin->name() == plugin_name && plugin->handle(command, request)) return;
    }
    if (!request.responder().answered())
      request.respond(Answer::error("command " + in_quotes(request.name()) + " not found"));
  }

  void loop_started() override {
    if (!setup_hook) return;
    AppHandle app = handle();
    Status done = setup_hook(app);
    if (!done.ok()) {
      std::fprintf(stderr, "application setup failed: %s\n", done.error().full_text().c_str());
      backend->quit(1);
    }
  }

  void window_closed(std::string_view label) override {
    bool any_shown = false;
    {
      std::lock_guard lock(windows_mutex);
      if (auto it = windows.find(label); it != windows.end()) windows.erase(it);
      for (const auto& [name, shown] : windows) any_shown = any_shown || shown;
    }
    // The application ends with its last shown window; hidden ones do not keep it alive.
    if (!any_shown) backend->quit(0);
  }
};

}  // namespace detail

// AppHandle

std::optional<Window> AppHandle::get_window(std::string_view label) const {
  if (!core_ || !core_->has_window(label)) return std::nullopt;
  return Window(*this, std::string(label));
}

void AppHandle::emit(std::string_view event, std::string payload_json) const {
  emit(event, std::make_shared<const std::string>(std::move(payload_json)));
}

void AppHandle::emit(std::string_view event,
                     std::shared_ptr<const std::string> payload_json) const {
  if (core_) core_->emit(event, std::move(payload_json), "");
}

const std::string& AppHandle::version() const {
  static const std::string none;
  return core_ ? core_->description.version : none;
}

void AppHandle::exit(int code) const {
  if (core_) core_->backend->quit(code);
}

std::shared_ptr<void> AppHandle::find_state(std::type_index type) const {
  if (!core_) return nullptr;
  auto it = core_->states.find(type);
  return it == core_->states.end() ? nullptr : it->second;
}

std::vector<Plugin*> AppHandle::plugins() const {
  std::vector<Plugin*> out;
  if (core_)
    for (auto& p : core_->plugins) out.push_back(p.get());
  return out;
}

// Window

Status Window::run_op(WindowOp op, bool always_queue) const {
  if (!app_.core_) return Error("no application");
  return app_.core_->window_op(label_, op, always_queue);
}

Status Window::minimize() const {
  return run_op(WindowOp::Minimize, false);
}
Status Window::start_drag() const {
  return run_op(WindowOp::StartDrag, false);
}
Status Window::show() const {
  return run_op(WindowOp::Show, false);
}
Status Window::hide() const {
  return run_op(WindowOp::Hide, false);
}
Status Window::close() const {
  return run_op(WindowOp::Close, true);
}

void Window::emit(std::string_view event, std::string payload_json) const {
  emit(event, std::make_shared<const std::string>(std::move(payload_json)));
}

void Window::emit(std::string_view event, std::shared_ptr<const std::string> payload_json) const {
  if (app_.core_) app_.core_->emit(event, std::move(payload_json), label_);
}

// CommandRequest

namespace {
// Requests are made where they arrive, one after another on the loop, so this counts them
// in their order of arrival.
std::uint64_t next_arrival() {
  static std::atomic<std::uint64_t> counter{0};
  return ++counter;
}
}  // namespace

CommandRequest::CommandRequest(std::string name, nlohmann::json args, std::string window,
                               AppHandle app, Responder responder)
    : name_(std::move(name)),
      args_(std::move(args)),
      window_(std::move(window)),
      app_(std::move(app)),
      responder_(std::move(responder)),
      arrival_(next_arrival()) {}

Window CommandRequest::window() const {
  return Window(app_, window_);
}

Result<const nlohmann::json*> CommandRequest::arg(std::string_view key) const {
  if (args_.is_object()) {
    auto it = args_.find(key);
    if (it != args_.end()) return &*it;
  }
  return argument_error(name_, key, "the argument is missing");
}

Result<std::string> CommandRequest::text_arg(std::string_view key) const {
  LAUNCHER_TRY_ASSIGN(const nlohmann::json* value, arg(key));
  if (!value->is_string()) return argument_error(name_, key, "expected a string");
  return value->get<std::string>();
}

Result<std::vector<std::string>> CommandRequest::text_list_arg(std::string_view key) const {
  LAUNCHER_TRY_ASSIGN(const nlohmann::json* value, arg(key));
  if (!value->is_array()) return argument_error(name_, key, "expected a list of strings");
  std::vector<std::string> out;
  out.reserve(value->size());
  for (const auto& item : *value) {
    if (!item.is_string()) return argument_error(name_, key, "expected a list of strings");
    out.push_back(item.get<std::string>());
  }
  return out;
}

Result<std::optional<std::string>> CommandRequest::optional_text_arg(std::string_view key) const {
  if (!args_.is_object()) return std::optional<std::string>();
  auto it = args_.find(key);
  if (it == args_.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) return argument_error(name_, key, "expected a string or null");
  return std::optional<std::string>(it->get<std::string>());
}

// App

AppHandle App::handle() const {
  return core_->handle();
}

int App::run() {
  return core_->backend->run();
}

// Builder

struct Builder::Parts {
  std::vector<std::unique_ptr<Plugin>> plugins;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states;
  InvokeHandler handler;
  SetupHook setup;
};

Builder::Builder() : parts_(std::make_unique<Parts>()) {}
Builder::~Builder() = default;
Builder::Builder(Builder&&) noexcept = default;
Builder& Builder::operator=(Builder&&) noexcept = default;

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
  for (auto& existing : parts_->plugins) {
    if (existing->name() == plugin->name()) {
      existing = std::move(plugin);
      return *this;
    }
  }
  parts_->plugins.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::manage_erased(std::type_index type, std::shared_ptr<void> value) {
  parts_->states.emplace(type, std::move(value));
  return *this;
}

Builder& Builder::invoke_handler(InvokeHandler handler) {
  parts_->handler = std::move(handler);
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  parts_->setup = std::move(hook);
  return *this;
}

Result<App> Builder::build(AppDescription description, std::shared_ptr<Backend> backend) {
  if (!backend) return Error("no window backend");
  auto core = std::make_shared<detail::AppCore>();
  core->description = std::move(description);
  core->backend = std::move(backend);
  core->states = std::move(parts_->states);
  core->handler = std::move(parts_->handler);
  core->setup_hook = std::move(parts_->setup);
  core->plugins = std::move(parts_->plugins);
  for (auto& plugin : core->plugins) {
    static const nlohmann::json no_config = nlohmann::json::object();
    auto config = core->description.plugin_config.find(plugin->name());
    const nlohmann::json& given =
        config == core->description.plugin_config.end() ? no_config : config->second;
    LAUNCHER_TRY(with_message(plugin->setup(*core->backend, given),
                              "plugin " + in_quotes(plugin->name()) + " failed to set up"));
  }
  {
    std::lock_guard lock(core->windows_mutex);
    for (const auto& spec : core->description.windows) core->windows[spec.label] = spec.visible;
  }
  LAUNCHER_TRY(core->backend->open(*core, core->description));
  return App(std::move(core));
}

}  // namespace launcher::desktop
