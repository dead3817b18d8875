#include "desktop/gtk/gtk_backend.h"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "desktop/assets.h"
#include "desktop/runtime.h"

namespace launcher::desktop {

namespace {

constexpr const char* kHandlerName = "ipc";
// The window that an automation session drives.
constexpr std::string_view kAutomatedWindow = "main";

// The page side of the bridge: window.__LAUNCHER_IPC__.invoke(cmd, args) -> Promise,
// .listen(event, callback({event, payload})) -> unlisten function, and .label.
constexpr const char* kBridgeScript = R"JS((function () {
  if (window.__LAUNCHER_IPC__) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var ipc = handlers && handlers.ipc;
  var listeners = new Map();
  var nextId = 1;
  var bridge = {
    label: __LABEL__,
    invoke: function (cmd, args) {
      if (!ipc) return Promise.reject("the launcher bridge is not available");
      var request = JSON.stringify({ cmd: String(cmd), args: args === undefined ? {} : args });
      return ipc.postMessage(request).then(function (reply) {
        var answer = JSON.parse(reply);
        if (Object.prototype.hasOwnProperty.call(answer, "ok")) return answer.ok;
        throw answer.err;
      });
    },
    listen: function (event, callback) {
      var id = nextId++;
      var set = listeners.get(event);
      if (!set) { set = new Map(); listeners.set(event, set); }
      set.set(id, callback);
      return function () { set.delete(id); };
    }
  };
  function deliver(event, payloadText) {
    var set = listeners.get(event);
    if (!set) return;
    var payload = JSON.parse(payloadText);
    Array.from(set.values()).forEach(function (callback) {
      try { callback({ event: event, payload: payload }); } catch (e) { console.error(e); }
    });
  }
  Object.defineProperty(bridge, "__deliver", { value: deliver });
  // A batch: the payload texts once each, then [event name, payload index] in order.
  Object.defineProperty(bridge, "__deliverBatch", {
    value: function (payloads, events) {
      events.forEach(function (e) { deliver(e[0], payloads[e[1]]); });
    }
  });
  Object.freeze(bridge);
  Object.defineProperty(window, "__LAUNCHER_IPC__", { value: bridge, writable: false, configurable: false });
})();)JS";

// A JSON string literal with every non-ASCII character escaped: also a safe JavaScript literal.
std::string js_string(std::string_view text) {
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

std::string reply_envelope(const Answer& answer) {
  if (answer.ok) return "{\"ok\":" + answer.text + "}";
  return "{\"err\":" + js_string(answer.text) + "}";
}

struct Press {
  bool seen = false;
  guint button = 1;
  gint root_x = 0;
  gint root_y = 0;
  guint32 time = GDK_CURRENT_TIME;
};

}  // namespace

struct GtkBackend::Impl {
  struct Entry {
    Impl* impl = nullptr;
    std::string label;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* content = nullptr;
    Press press;
    std::string page;             // the address the view shows
    bool page_requested = false;  // a hidden window's page loads when it is first shown

    void load_page() {
      if (page_requested) return;
      page_requested = true;
      webkit_web_view_load_uri(view, page.c_str());
    }
  };

  // The main window's view, once handed to an automation session.
  bool automation_view_given = false;

  GtkOptions options;
  std::thread::id main_thread;
  BackendHost* host = nullptr;
  std::shared_ptr<const AssetSource> assets;
  std::string version;
  WebKitWebContext* context = nullptr;
  std::map<std::string, std::unique_ptr<Entry>, std::less<>> entries;  // main thread only
  std::atomic<bool> loop_running{false};
  std::atomic<bool> loop_ended{false};
  std::atomic<bool> quit_requested{false};
  std::atomic<int> exit_code{0};
  // Events waiting for the next loop turn, when one script per page delivers them all.
  std::mutex events_mutex;
  std::vector<Event> pending_events;

  bool on_main() const { return std::this_thread::get_id() == main_thread; }

  bool post(std::function<void()> fn) {
    if (loop_ended.load()) return false;
    auto* job = new std::function<void()>(std::move(fn));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          run_guarded("gtk main loop", *static_cast<std::function<void()>*>(data));
          return G_SOURCE_REMOVE;
        },
        job, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    return true;
  }

  // One script per loaded page for every event of the batch, in order.
  void flush_events() {
    std::vector<Event> batch;
    {
      std::lock_guard lock(events_mutex);
      batch.swap(pending_events);
    }
    if (batch.empty()) return;
    std::string payloads = "[";
    std::string events = "[";
    std::size_t index = 0;
    for (std::size_t i = 0; i < batch.size(); ++i) {
      // A payload sent again at once (each progress event goes out four times) is listed once.
      if (i == 0 || (batch[i].shared_payload != batch[i - 1].shared_payload &&
                     batch[i].payload() != batch[i - 1].payload())) {
        if (i != 0) {
          payloads += ',';
          ++index;
        }
        payloads += js_string(batch[i].payload());
      }
      if (i != 0) events += ',';
      events += '[' + js_string(batch[i].name) + ',' + std::to_string(index) + ']';
    }
    const std::string script = "window.__LAUNCHER_IPC__&&window.__LAUNCHER_IPC__.__deliverBatch(" +
                               payloads + "]," + events + "]);";
    for (auto& [label, entry] : entries) {
      if (!entry->page_requested) continue;  // no page yet: nobody listens
      webkit_web_view_evaluate_javascript(entry->view, script.c_str(),
                                          static_cast<gssize>(script.size()), nullptr, nullptr,
                                          nullptr, nullptr, nullptr);
    }
  }

  Entry* find(std::string_view label) {
    auto it = entries.find(label);
    return it == entries.end() ? nullptr : it->second.get();
  }

  // Asset protocol.
  static void serve(WebKitURISchemeRequest* request, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    std::string uri = webkit_uri_scheme_request_get_uri(request);
    std::string origin = std::string(kAppOrigin) + "/";
    AssetResponse found;
    if (uri.compare(0, origin.size(), origin) == 0)
      found = serve_asset(impl->assets.get(), std::string_view(uri).substr(origin.size() - 1));
    if (found.status != 200) {
      GError* error =
          g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s was not found", uri.c_str());
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    GInputStream* stream = g_memory_input_stream_new_from_data(
        found.body.data(), static_cast<gssize>(found.body.size()), nullptr);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(found.body.size()));
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    std::string mime(found.mime_type.empty() ? "application/octet-stream" : found.mime_type);
    webkit_uri_scheme_response_set_content_type(response, mime.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // The headers replace the response's own, so the type is repeated here.
    soup_message_headers_append(headers, "Content-Type", mime.c_str());
    soup_message_headers_append(headers, "Content-Security-Policy",
                                found.content_security_policy.c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
  }

  // A call from a page.
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer data) {
    auto* entry = static_cast<Entry*>(data);
    Impl* impl = entry->impl;
    const char* shown = webkit_web_view_get_uri(entry->view);
    if (shown == nullptr || !is_app_url(shown)) {
      webkit_script_message_reply_return_error_message(
          reply, "commands are accepted only from the launcher's own pages");
      return TRUE;
    }
    std::string name;
    nlohmann::json args = nlohmann::json::object();
    bool parsed = false;
    if (jsc_value_is_string(value)) {
      char* text = jsc_value_to_string(value);
      nlohmann::json request = nlohmann::json::parse(text, nullptr, false);
      g_free(text);
      if (request.is_object()) {
        auto cmd = request.find("cmd");
        if (cmd != request.end() && cmd->is_string()) {
          name = cmd->get<std::string>();
          auto given = request.find("args");
          if (given != request.end()) args = std::move(*given);
          parsed = true;
        }
      }
    }
    if (!parsed) {
      webkit_script_message_reply_return_error_message(reply, "malformed command request");
      return TRUE;
    }
    webkit_script_message_reply_ref(reply);
    JSCContext* js = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
    Responder responder([impl, reply, js](Answer answer) {
      auto give = [impl, reply, js, text = reply_envelope(answer)] {
        impl->flush_events();  // the events sent before the answer reach the page first
        JSCValue* result = jsc_value_new_string(js, text.c_str());
        webkit_script_message_reply_return_value(reply, result);
        g_object_unref(result);
        webkit_script_message_reply_unref(reply);
        g_object_unref(js);
      };
      if (impl->on_main()) {
        give();
      } else {
        impl->post(std::move(give));
      }
    });
    impl->host->dispatch(entry->label, std::move(name), std::move(args), std::move(responder));
    return TRUE;
  }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (uri == nullptr || !is_app_url(uri)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
    }
    return FALSE;  // the default handling
  }

  static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* entry = static_cast<Entry*>(data);
    entry->press = Press{true, event->button, static_cast<gint>(event->x_root),
                         static_cast<gint>(event->y_root), event->time};
    return FALSE;
  }

  static void on_destroy(GtkWidget*, gpointer data) {
    auto* entry = static_cast<Entry*>(data);
    Impl* impl = entry->impl;
    std::string label = entry->label;
    g_signal_handlers_disconnect_by_data(entry->content, entry);
    g_object_unref(entry->content);
    impl->entries.erase(label);  // frees entry
    if (impl->host) impl->host->window_closed(label);
  }

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, impl->options.application_name.c_str());
    unsigned major = 0, minor = 0, micro = 0;
    if (std::sscanf(impl->version.c_str(), "%u.%u.%u", &major, &minor, &micro) >= 1)
      webkit_application_info_set_version(info, static_cast<guint64>(major),
                                          static_cast<guint64>(minor), static_cast<guint64>(micro));
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_view), impl);
  }

  // The session's first browsing context is the real main window; it gets no other.
  static WebKitWebView* on_automation_view(WebKitAutomationSession*, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    Entry* main = impl->find(kAutomatedWindow);
    if (main == nullptr || impl->automation_view_given) return nullptr;
    impl->automation_view_given = true;
    return main->view;
  }

  // A session that ends closes its browsing context.
  static void on_view_close(WebKitWebView*, gpointer data) {
    gtk_widget_destroy(static_cast<Entry*>(data)->window);
  }

  Status create_window(const context::WindowOptions& spec, const std::optional<IconImage>& icon) {
    auto entry = std::make_unique<Entry>();
    entry->impl = this;
    entry->label = spec.label;
    entry->content = webkit_user_content_manager_new();
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(
            entry->content, kHandlerName, nullptr)) {
      g_object_unref(entry->content);
      return Error("cannot register the command bridge of window \"" + spec.label + "\"");
    }
    g_signal_connect(entry->content, "script-message-with-reply-received::ipc",
                     G_CALLBACK(on_script_message), entry.get());
    std::string script = kBridgeScript;
    script.replace(script.find("__LABEL__"), 9, js_string(spec.label));
    std::string scripts[] = {script, options.extra_user_script};
    for (const auto& source : scripts) {
      if (source.empty()) continue;
      WebKitUserScript* user =
          webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
      webkit_user_content_manager_add_script(entry->content, user);
      webkit_user_script_unref(user);
    }

    const bool automated = options.automation && spec.label == kAutomatedWindow;
    entry->view = WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", entry->content,
        "is-controlled-by-automation", automated ? TRUE : FALSE, nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(entry->view);
    webkit_settings_set_enable_developer_extras(settings, options.developer_extras);
    // Under automation the page's console is the test's to read.
    if (automated) {
      webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
      g_signal_connect(entry->view, "close", G_CALLBACK(on_view_close), entry.get());
    }
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    g_signal_connect(entry->view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(entry->view, "button-press-event", G_CALLBACK(on_button_press), entry.get());

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    entry->window = window;
    GtkWindow* w = GTK_WINDOW(window);
    gtk_window_set_title(w, spec.title.c_str());
    gtk_window_set_decorated(w, spec.decorations);
    gtk_window_set_resizable(w, spec.resizable);
    gtk_window_set_deletable(w, spec.closable);
    gtk_window_set_keep_above(w, spec.always_on_top);
    gtk_window_set_skip_taskbar_hint(w, spec.skip_taskbar);
    gtk_window_set_accept_focus(w, spec.focus);
    int width = static_cast<int>(spec.width);
    int height = static_cast<int>(spec.height);
    gtk_window_set_default_size(w, width, height);
    // A fixed-size window takes its size from its content's request.
    if (!spec.resizable) gtk_widget_set_size_request(GTK_WIDGET(entry->view), width, height);
    if (spec.center) gtk_window_set_position(w, GTK_WIN_POS_CENTER);
    if (spec.transparent) {
      GdkScreen* screen = gtk_widget_get_screen(window);
      if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen))
        gtk_widget_set_visual(window, visual);
      gtk_widget_set_app_paintable(window, TRUE);
      GdkRGBA clear = {0, 0, 0, 0};
      webkit_web_view_set_background_color(entry->view, &clear);
    }
    if (icon && icon->width > 0 &&
        icon->rgba.size() >= std::size_t{icon->width} * icon->height * 4) {
      GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(
          reinterpret_cast<const guchar*>(icon->rgba.data()), GDK_COLORSPACE_RGB, TRUE, 8,
          static_cast<int>(icon->width), static_cast<int>(icon->height),
          static_cast<int>(icon->width * 4), nullptr, nullptr);
      gtk_window_set_icon(w, pixbuf);
      g_object_unref(pixbuf);
    }
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(entry->view));
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), entry.get());
    if (spec.maximized) gtk_window_maximize(w);
    if (spec.fullscreen) gtk_window_fullscreen(w);
    gtk_widget_show(GTK_WIDGET(entry->view));
    if (spec.visible) gtk_widget_show(window);

    entry->page = page_url(context::app_page_path(spec));
    // A hidden window costs no web process and no page load until it is shown.
    if (spec.visible) entry->load_page();
    entries[spec.label] = std::move(entry);
    return {};
  }
};

Result<std::shared_ptr<GtkBackend>> GtkBackend::create(GtkOptions options) {
  if (!gtk_init_check(nullptr, nullptr)) return Error("cannot open the display");
  return std::shared_ptr<GtkBackend>(new GtkBackend(std::move(options)));
}

GtkBackend::GtkBackend(GtkOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  impl_->main_thread = std::this_thread::get_id();
}

GtkBackend::~GtkBackend() {
  if (impl_->context) g_object_unref(impl_->context);
}

Status GtkBackend::open(BackendHost& host, const AppDescription& description) {
  if (!impl_->on_main()) return Error("the window backend must be opened on the main thread");
  impl_->host = &host;
  // Before any window is realised: X11 takes WM_CLASS from these, Wayland its app id.
  if (!description.application_id.empty()) {
    g_set_prgname(description.application_id.c_str());
    gdk_set_program_class(description.application_id.c_str());
  }
  impl_->assets = description.assets;
  impl_->version = description.version;
  impl_->context = webkit_web_context_new();
  webkit_web_context_set_sandbox_enabled(impl_->context, TRUE);
  if (impl_->options.automation) {
    webkit_web_context_set_automation_allowed(impl_->context, TRUE);
    g_signal_connect(impl_->context, "automation-started", G_CALLBACK(&Impl::on_automation_started),
                     impl_.get());
  }
  std::string scheme(kAppScheme);
  webkit_web_context_register_uri_scheme(impl_->context, scheme.c_str(), &Impl::serve, impl_.get(),
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(impl_->context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  for (const auto& spec : description.windows)
    LAUNCHER_TRY(impl_->create_window(spec, description.window_icon));
  return {};
}

int GtkBackend::run() {
  impl_->loop_running = true;
  impl_->post([this] {
    if (impl_->host) impl_->host->loop_started();
  });
  if (!impl_->quit_requested.load()) gtk_main();
  impl_->loop_running = false;
  impl_->loop_ended = true;
  return impl_->exit_code.load();
}

void GtkBackend::quit(int code) {
  if (impl_->quit_requested.exchange(true)) return;
  impl_->exit_code = code;
  auto stop = [] {
    if (gtk_main_level() > 0) gtk_main_quit();
  };
  if (impl_->on_main()) {
    stop();
  } else {
    impl_->post(stop);
  }
}

bool GtkBackend::on_main_thread() const {
  return impl_->on_main();
}

bool GtkBackend::post(std::function<void()> fn) {
  if (impl_->quit_requested.load()) return false;
  return impl_->post(std::move(fn));
}

Status GtkBackend::window_op(std::string_view label, WindowOp op) {
  Impl::Entry* entry = impl_->find(label);
  if (entry == nullptr) return Error("window \"" + std::string(label) + "\" does not exist");
  GtkWindow* w = GTK_WINDOW(entry->window);
  switch (op) {
    case WindowOp::Minimize:
      gtk_window_iconify(w);
      break;
    case WindowOp::StartDrag: {
      const Press& p = entry->press;
      if (p.seen) {
        gtk_window_begin_move_drag(w, static_cast<gint>(p.button), p.root_x, p.root_y, p.time);
      } else {
        gtk_window_begin_move_drag(w, 1, 0, 0, GDK_CURRENT_TIME);
      }
      break;
    }
    case WindowOp::Show:
      entry->load_page();
      gtk_window_present(w);
      break;
    case WindowOp::Hide:
      gtk_widget_hide(entry->window);
      break;
    case WindowOp::Close:
      gtk_window_close(w);
      break;
  }
  return {};
}

void GtkBackend::deliver(Event event) {
  Impl* impl = impl_.get();
  {
    std::lock_guard lock(impl->events_mutex);
    const bool first = impl->pending_events.empty();
    impl->pending_events.push_back(std::move(event));
    if (!first) return;  // the hand-over of this batch is queued already
  }
  if (impl->loop_ended.load()) return;
  // The batch goes after a short wait, so that the events that follow join it.
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(kEventBatchDelay.count()),
      [](gpointer data) -> gboolean {
        run_guarded("gtk main loop", [data] { static_cast<Impl*>(data)->flush_events(); });
        return G_SOURCE_REMOVE;
      },
      impl, nullptr);
}

std::optional<std::string> GtkBackend::pick_folder(std::optional<std::string> start) {
  struct Pending {
    std::promise<std::optional<std::string>> choice;
    GtkFileChooserNative* dialog = nullptr;
  };
  auto* pending = new Pending();
  auto answer = pending->choice.get_future();
  auto show = [pending, start = std::move(start)] {
    pending->dialog = gtk_file_chooser_native_new(
        nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
    if (start)
      gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(pending->dialog), start->c_str());
    g_signal_connect(pending->dialog, "response",
                     G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
                       auto* p = static_cast<Pending*>(data);
                       std::optional<std::string> picked;
                       if (response == GTK_RESPONSE_ACCEPT) {
                         if (char* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
                           picked = file;
                           g_free(file);
                         }
                       }
                       p->choice.set_value(std::move(picked));
                       g_object_unref(dialog);
                       delete p;
                     }),
                     pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(pending->dialog));
  };
  if (impl_->on_main()) {
    // A blocking wait here would stall the loop the dialog runs on.
    delete pending;
    return std::nullopt;
  }
  if (!impl_->post(std::move(show))) {
    delete pending;
    return std::nullopt;
  }
  return answer.get();
}

std::future<Result<std::string>> GtkBackend::call_page_function(std::string label,
                                                                std::string body) {
  auto promise = std::make_shared<std::promise<Result<std::string>>>();
  auto result = promise->get_future();
  auto call = [impl = impl_.get(), promise, label = std::move(label), body = std::move(body)] {
    Impl::Entry* entry = impl->find(label);
    if (entry == nullptr) {
      promise->set_value(Error("window \"" + label + "\" does not exist"));
      return;
    }
    if (!entry->page_requested) {
      promise->set_value(Error("window \"" + label + "\" has no page until it is shown"));
      return;
    }
    auto* holder = new std::shared_ptr<std::promise<Result<std::string>>>(promise);
    webkit_web_view_call_async_javascript_function(
        entry->view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* res, gpointer data) {
          auto* p = static_cast<std::shared_ptr<std::promise<Result<std::string>>>*>(data);
          GError* error = nullptr;
          JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
              WEBKIT_WEB_VIEW(source), res, &error);
          if (value == nullptr) {
            (*p)->set_value(Error(error ? error->message : "the page function failed"));
            if (error) g_error_free(error);
          } else {
            char* json = jsc_value_to_json(value, 0);
            (*p)->set_value(std::string(json ? json : "null"));
            g_free(json);
            g_object_unref(value);
          }
          delete p;
        },
        holder);
  };
  if (!impl_->post(std::move(call))) promise->set_value(Error("the event loop no longer runs"));
  return result;
}

}  // namespace launcher::desktop
