// The GTK backend in a real X display: pages from the asset scheme, command round trips
// from the page (answered on the main thread and from a worker), events into the page,
// the content-security policy and the navigation rule.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "desktop/app.h"
#include "desktop/gtk/gtk_backend.h"

namespace launcher::desktop {
namespace {

using namespace std::chrono_literals;

class PageAssets : public AssetSource {
 public:
  std::optional<Asset> find(std::string_view path) const override {
    static const std::map<std::string, Asset, std::less<>> files = {
        {"index.html",
         {"<!doctype html><html><head><link rel=stylesheet href=style.css>"
          "<script src=app.js></script><script>window.inlineRan = true;</script></head>"
          "<body><h1>bridge test</h1></body></html>",
          "text/html"}},
        {"app.js", {"window.scriptRan = true;", "text/javascript"}},
        {"style.css", {"body { background: #2a6; color: white; }", "text/css"}},
    };
    auto it = files.find(path);
    if (it == files.end()) return std::nullopt;
    return it->second;
  }
  std::vector<CspHash> csp_hashes(std::string_view) const override { return {}; }
};

// Runs `body` in the page and gives its JSON result (or the error text).
std::string page(GtkBackend& gtk, const std::string& label, const std::string& body) {
  auto result = gtk.call_page_function(label, body);
  if (result.wait_for(20s) != std::future_status::ready) return "<timeout>";
  auto value = result.get();
  return value.ok() ? *value : "<error: " + value.error().full_text() + ">";
}

TEST(GtkBackend, PagesCallCommandsAndReceiveEvents) {
  auto created = GtkBackend::create();
  ASSERT_TRUE(created.ok()) << created.error().full_text();
  std::shared_ptr<GtkBackend> gtk = *created;

  AppDescription d;
  d.version = "0.0.1";
  d.assets = std::make_shared<PageAssets>();
  context::WindowOptions main;
  main.label = "main";
  main.url.value = "index.html";
  main.title = "Bridge test";
  main.width = 480;
  main.height = 320;
  main.decorations = false;
  main.transparent = true;
  main.resizable = false;
  context::WindowOptions console = main;
  console.label = "console";
  console.visible = false;
  console.decorations = true;
  console.transparent = false;
  console.resizable = true;
  d.windows = {main, console};

  Builder b;
  std::atomic<bool> main_thread_answer{false};
  b.invoke_handler([&](CommandRequest& r) {
    if (r.name() == "echo") {
      main_thread_answer = gtk->on_main_thread();
      r.respond(Answer::value(r.args().dump()));
      return true;
    }
    if (r.name() == "later") {
      Responder out = r.responder();
      r.app().runtime().after(50ms, [out] { out.respond(Answer::value("\"done\"")); });
      return true;
    }
    if (r.name() == "fail") {
      r.respond(Answer::error("it \"failed\"\n"));
      return true;
    }
    return false;
  });
  auto app = b.build(std::move(d), gtk);
  ASSERT_TRUE(app.ok()) << app.error().full_text();
  AppHandle handle = app->handle();

  std::thread steps([&] {
    std::string ready = "false";
    for (int i = 0; i < 200 && ready != "true"; ++i) {
      ready = page(*gtk, "main",
                   "return document.readyState === 'complete' && !!window.__LAUNCHER_IPC__;");
      if (ready != "true") std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(ready, "true");

    EXPECT_EQ(page(*gtk, "main", "return await __LAUNCHER_IPC__.invoke('echo', {x: 1, s: 'é'});"),
              R"({"s":"é","x":1})");
    EXPECT_TRUE(main_thread_answer.load());
    EXPECT_EQ(page(*gtk, "main", "return await __LAUNCHER_IPC__.invoke('later');"), "\"done\"");
    EXPECT_EQ(page(*gtk, "main",
                   "try { await __LAUNCHER_IPC__.invoke('fail'); return 'resolved'; }"
                   " catch (e) { return e; }"),
              R"("it \"failed\"\n")");
    std::string unknown = page(*gtk, "main",
                               "try { await __LAUNCHER_IPC__.invoke('nope'); return 'resolved'; }"
                               " catch (e) { return e; }");
    EXPECT_NE(unknown.find("nope"), std::string::npos) << unknown;
    EXPECT_NE(unknown.find("not found"), std::string::npos) << unknown;
    std::string plugin =
        page(*gtk, "main",
             "try { await __LAUNCHER_IPC__.invoke('plugin:event|listen'); return 'resolved'; }"
             " catch (e) { return e; }");
    EXPECT_NE(plugin.find("not allowed"), std::string::npos) << plugin;

    // Events: through the application handle and through a window handle.
    EXPECT_EQ(page(*gtk, "main",
                   "window.got = [];"
                   "__LAUNCHER_IPC__.listen('tick', e => window.got.push(e.payload));"
                   "return true;"),
              "true");
    handle.emit("tick", R"({"n":1,"s":"line\u2028 \"quoted\" </script>"})");
    handle.get_window("main")->emit("tick", "2");
    std::string got;
    for (int i = 0; i < 100; ++i) {
      got = page(*gtk, "main", "return window.got;");
      if (got != "[]" && got.find(",2") != std::string::npos) break;
      std::this_thread::sleep_for(50ms);
    }
    // Compared as values: the engine's JSON of an object may list its members in any order.
    EXPECT_EQ(nlohmann::json::parse(got, nullptr, false),
              nlohmann::json::parse("[{\"n\":1,\"s\":\"line\u2028 \\\"quoted\\\" </script>\"},2]"))
        << got;

    // Events sent together reach each name's listeners in the order they were sent, a
    // payload sent under two names included.
    EXPECT_EQ(page(*gtk, "main",
                   "window.seen = [];"
                   "for (const n of ['a', 'b']) __LAUNCHER_IPC__.listen(n, e => "
                   "window.seen.push(e.event + e.payload));"
                   "return true;"),
              "true");
    for (int n = 0; n < 50; ++n) {
      handle.emit("a", std::to_string(n));
      handle.emit("b", std::to_string(n));
      handle.emit("a", std::to_string(n));
    }
    std::string expected_seen = "[";
    for (int n = 0; n < 50; ++n)
      expected_seen += std::string(n ? "," : "") + "\"a" + std::to_string(n) + "\",\"b" +
                       std::to_string(n) + "\",\"a" + std::to_string(n) + "\"";
    expected_seen += "]";
    std::string seen;
    for (int i = 0; i < 100 && seen != expected_seen; ++i) {
      seen = page(*gtk, "main", "return window.seen;");
      if (seen != expected_seen) std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(seen, expected_seen);

    // The policy lets the page's own files run and refuses the inline script.
    EXPECT_EQ(page(*gtk, "main",
                   "return [!!window.scriptRan, window.inlineRan === undefined,"
                   " getComputedStyle(document.body).backgroundColor];"),
              R"js([true,true,"rgb(34, 170, 102)"])js");
    // A navigation away from our own pages does not load.
    EXPECT_EQ(page(*gtk, "main",
                   "location.href = 'http://127.0.0.1:9/';"
                   "await new Promise(r => setTimeout(r, 500)); return location.href;"),
              "\"app://localhost/index.html\"");
    // The hidden window loads its page, with its own label, only once it is shown.
    EXPECT_NE(page(*gtk, "console", "return 1;").find("no page until it is shown"),
              std::string::npos);
    ASSERT_TRUE(handle.get_window("console")->show().ok());
    std::string label;
    for (int i = 0; i < 200 && label != "\"console\""; ++i) {
      label =
          page(*gtk, "console", "return window.__LAUNCHER_IPC__ ? __LAUNCHER_IPC__.label : null;");
      if (label != "\"console\"") std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(label, "\"console\"");
    handle.exit(0);
  });
  int code = app->run();
  steps.join();
  EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace launcher::desktop
