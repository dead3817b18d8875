/*
 * Exercises the desktop layer without a display: the job runtime, command dispatch, argument
 * extraction, windows, events, plugins, managed state and asset serving. A test that needs a
 * running application fills a Builder with handlers, plugins or state, and Fixture builds it
 * against a HeadlessBackend and runs it on a BackgroundLoop. Commands then go in through the
 * backend, and the test checks the answer, the state recorded by the backend, or both. Handlers,
 * plugins and state must be registered before start, because the Builder is moved into it. Work
 * that crosses threads is awaited with promises or bounded polling.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <stdexcept>
#include <thread>

#include "core/json_nesting.h"
#include "desktop/app.h"
#include "desktop/assets.h"
#include "desktop/headless/headless_backend.h"
#include "desktop/plugins.h"
#include "desktop/runtime.h"
#include "support/address_space.h"

namespace launcher::desktop {
namespace {

using namespace std::chrono_literals;

// In-memory asset source that a test fills directly. The policy hashes are the same for every
// path, so a test sets them once for all its pages.
class MapAssets : public AssetSource {
 public:
  // The transparent comparator std::less<> lets find look up a string_view without first building
  // a std::string.
  std::map<std::string, Asset, std::less<>> files;
  std::vector<CspHash> hashes;
  std::optional<Asset> find(std::string_view path) const override {
    auto it = files.find(path);
    if (it == files.end()) return std::nullopt;
    return it->second;
  }
  std::vector<CspHash> csp_hashes(std::string_view) const override { return hashes; }
};

AppDescription two_windows() {
  AppDescription d;
  d.version = "1.2.3";
  context::WindowOptions main;
  main.label = "main";
  main.url.value = "index.html";
  // The console starts as a copy of main, so it shares the url and differs only in its label and
  // in being hidden. Tests rely on exactly one window being visible at the start.
  context::WindowOptions console = main;
  console.label = "console";
  console.visible = false;
  d.windows = {main, console};
  return d;
}

// Holds one application under test. The backend is shared with the application so that a test can
// inspect windows, events and dialog requests while it runs and after it ends. Members are
// destroyed in reverse order, so the loop goes before this reference to the backend.
struct Fixture {
  std::shared_ptr<HeadlessBackend> backend = std::make_shared<HeadlessBackend>();
  std::unique_ptr<BackgroundLoop> loop;

  // Must run before call or any use of loop. A failed build is reported by ASSERT_TRUE, which
  // returns from start only: the calling test goes on and loop stays null.
  void start(Builder builder, AppDescription description = two_windows()) {
    auto app = builder.build(std::move(description), backend);
    ASSERT_TRUE(app.ok()) << app.error().full_text();
    loop = std::make_unique<BackgroundLoop>(std::move(*app));
  }
  // Sends a command as if from the page of the given window and blocks for the answer, with ten
  // seconds as the limit. The defaults are an empty argument object and the main window.
  Answer call(std::string name, nlohmann::json args = nlohmann::json::object(),
              std::string window = "main") {
    return backend->invoke_wait(std::move(window), std::move(name), std::move(args), 10s);
  }
};

TEST(Runtime, TasksThatWaitForEachOtherBothFinish) {
  // A fixed pool of one would deadlock here; the pool grows instead.
  std::promise<void> first_started, second_done;
  auto second = second_done.get_future().share();
  std::promise<bool> result;
  shared_runtime().spawn([&] {
    first_started.set_value();
    // The bounded wait turns a missing second thread into a false result after five seconds
    // instead of a test that hangs.
    result.set_value(second.wait_for(5s) == std::future_status::ready);
  });
  // The second job is queued only once the first is running and holds its thread; queued earlier,
  // it could finish first and the test would prove nothing.
  first_started.get_future().wait();
  shared_runtime().spawn([&] { second_done.set_value(); });
  EXPECT_TRUE(result.get_future().get());
}

TEST(Runtime, AThrowingJobDoesNotEscapeItsThread) {
  // Nobody holds a future for this job, so the runtime has to catch the exception itself: one that
  // leaves a thread's function ends the process through std::terminate.
  shared_runtime().spawn([] { throw std::runtime_error("boom"); });
  // With spawn_blocking the exception travels through the future and is rethrown by get. The job
  // after it shows that the runtime still works.
  auto blocked = shared_runtime().spawn_blocking([]() -> int { throw std::runtime_error("bad"); });
  EXPECT_THROW(blocked.get(), std::runtime_error);
  auto value = shared_runtime().spawn_blocking([] { return 42; });
  EXPECT_EQ(value.get(), 42);
}

TEST(Runtime, TimersRunAfterTheirDelayInOrder) {
  Runtime runtime;
  std::mutex m;
  std::vector<int> order;
  std::promise<void> done;
  auto start = std::chrono::steady_clock::now();
  // The longer delay is registered first, so the expected order 1, 2 can come only from the delays
  // and not from the order of registration.
  runtime.after(60ms, [&] {
    std::lock_guard l(m);
    order.push_back(2);
    done.set_value();
  });
  runtime.after(20ms, [&] {
    std::lock_guard l(m);
    order.push_back(1);
  });
  done.get_future().wait();
  // Only the lower bound is checked, since a busy machine may run a timer late but it must not run
  // early.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 60ms);
  std::lock_guard l(m);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

// A pool that cannot start a thread refuses the job and keeps nothing of it (a kept job
// would run later, after its request was answered as refused); a timer whose task no worker
// can take runs it itself instead of ending the process.
TEST(RuntimeDeathTest, WithoutRoomForAThreadJobsAreRefusedAndTimersStillRun) {
  // The threadsafe style starts the test binary afresh for the child, so threads left by earlier
  // tests do not affect the one that is about to run out of room.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The statement runs in a child process, and its exit code is 0 only if all three conditions
  // hold. refused_ran is read last, after the limit is lifted and another job has finished, so
  // that a job wrongly kept would have had a chance to run.
  EXPECT_EXIT(
      {
        Runtime runtime;  // its timer thread starts before the limit
        const rlim_t room = launcher::testing::leave_no_room_for_threads();
        std::atomic<bool> refused_ran{false};
        bool refused = false;
        try {
          runtime.spawn([&] { refused_ran = true; });
        } catch (const std::system_error&) {
          // The standard library reports a thread that cannot be started as std::system_error, and
          // the refusal is expected to reach the caller in that form.
          refused = true;
        }
        std::promise<void> fired;
        runtime.after(10ms, [&] { fired.set_value(); });
        const bool timer_ran = fired.get_future().wait_for(10s) == std::future_status::ready;
        launcher::testing::restore_address_space(room);
        std::promise<void> later;
        runtime.spawn([&] { later.set_value(); });
        later.get_future().wait();
        std::_Exit(refused && timer_ran && !refused_ran ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Responder, AnswersExactlyOnceOnEveryPath) {
  std::vector<Answer> got;
  {
    Responder r([&](Answer a) { got.push_back(std::move(a)); });
    // Copies share one answer state: answering through r makes copy report answered, and its own
    // respond returns false. Leaving the scope adds no further answer, so the count stays at one.
    Responder copy = r;
    EXPECT_TRUE(r.respond(Answer::value("1")));
    EXPECT_FALSE(copy.respond(Answer::value("2")));  // a second answer is dropped
    EXPECT_TRUE(copy.answered());
  }
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], Answer::value("1"));

  got.clear();
  {
    // Destroyed without an answer, the responder sends the kNoAnswerText error itself, so a caller
    // is not left waiting for a handler that forgot to reply.
    Responder dropped([&](Answer a) { got.push_back(std::move(a)); });
  }
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], Answer::error(std::string(kNoAnswerText)));
}

TEST(Dispatch, NamesMatchExactlyAndUnknownNamesGetTheFrameworkError) {
  Fixture f;
  Builder b;
  b.invoke_handler([](CommandRequest& r) {
    // Returning false without responding passes the command on; with no other taker, the framework
    // answers with its own error.
    if (r.name() != "ping") return false;
    r.respond(Answer::value("\"pong\""));
    return true;
  });
  f.start(std::move(b));
  EXPECT_EQ(f.call("ping"), Answer::value("\"pong\""));
  // Near misses of "ping": different case, a trailing space, a shortened name and a plugin prefix.
  // Each error must quote the name as it was sent.
  for (std::string name : {"Ping", "ping ", "pin", "plugin:ping"}) {
    Answer a = f.call(name);
    EXPECT_FALSE(a.ok) << name;
    EXPECT_NE(a.text.find(name), std::string::npos) << a.text;
  }
}

TEST(Dispatch, HandlerExceptionIsAnsweredAsAnError) {
  Fixture f;
  Builder b;
  b.invoke_handler([](CommandRequest&) -> bool { throw std::runtime_error("broken body"); });
  f.start(std::move(b));
  Answer a = f.call("x");
  EXPECT_FALSE(a.ok);
  EXPECT_NE(a.text.find("broken body"), std::string::npos);
}

// Arguments nested past the budget never reach a handler that might walk them; the budget
// itself (127 open levels) still passes.
TEST(Dispatch, ArgumentsNestedPastTheBudgetAreRefusedBeforeAnyHandler) {
  Fixture f;
  Builder b;
  std::atomic<int> handled{0};
  b.invoke_handler([&](CommandRequest& r) {
    ++handled;
    r.respond(Answer::null());
    return true;
  });
  f.start(std::move(b));
  // Builds an object with exactly depth open levels. Indexing a null value by key turns it into an
  // object, so each pass goes one level deeper: depth 1 gives {} and depth 3 gives {"a":{"a":{}}}.
  // The loop avoids recursion, which matters at 100,000 levels.
  auto nested = [](int depth) {
    nlohmann::json root = nlohmann::json::object();
    nlohmann::json* inner = &root;
    for (int i = 1; i < depth; ++i) inner = &(*inner)["a"];
    *inner = nlohmann::json::object();
    return root;
  };
  Answer refused = f.call("save", nested(100'000));
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.text.find("save"), std::string::npos) << refused.text;
  EXPECT_EQ(handled.load(), 0);
  EXPECT_EQ(f.call("save", nested(kJsonMaxOpenLevels)), Answer::null());
  EXPECT_FALSE(f.call("save", nested(kJsonMaxOpenLevels + 1)).ok);
  // Of the three calls only the one exactly at the budget was handled; the one a single level
  // above it left the count at 1.
  EXPECT_EQ(handled.load(), 1);
}

// Plugin that shows which instance answered and which configuration it got. It keeps the config
// from setup and answers "say" with tag, colon and config as one JSON string, so tag "second" with
// {"open":true} gives second:{"open":true}, quoted and escaped. Other commands return false.
class EchoPlugin : public Plugin {
 public:
  explicit EchoPlugin(std::string tag = "first") : tag_(std::move(tag)) {}
  std::string name() const override { return "echo"; }
  Status setup(Backend&, const nlohmann::json& config) override {
    config_ = config;
    return {};
  }
  bool handle(std::string_view command, CommandRequest& r) override {
    if (command != "say") return false;
    r.respond(Answer::value(nlohmann::json(tag_ + ":" + config_.dump()).dump()));
    return true;
  }

 private:
  std::string tag_;
  nlohmann::json config_;
};

TEST(Dispatch, PluginCommandsPassTheAccessRuleFirst) {
  {
    Fixture f;
    Builder b;
    b.plugin(std::make_unique<EchoPlugin>());
    f.start(std::move(b));
    Answer refused = f.call("plugin:echo|say");  // no access rule: nothing is granted
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.text.find("plugin:echo|say"), std::string::npos);
  }
  {
    Fixture f;
    Builder b;
    b.plugin(std::make_unique<EchoPlugin>("first"));
    b.plugin(std::make_unique<EchoPlugin>("second"));  // same name replaces
    auto d = two_windows();
    d.plugin_config["echo"] = {{"open", true}};
    // An empty Status grants the command, and an Error refuses it with that text as the answer.
    // The command "other" therefore gets "denied" from the rule, not an unknown-command error from
    // the plugin.
    d.plugin_access = [](std::string_view plugin, std::string_view command, std::string_view) {
      return plugin == "echo" && command == "say" ? Status() : Status(Error("denied"));
    };
    f.start(std::move(b), d);
    EXPECT_EQ(f.call("plugin:echo|say"), Answer::value("\"second:{\\\"open\\\":true}\""));
    EXPECT_EQ(f.call("plugin:echo|other"), Answer::error("denied"));
  }
}

TEST(Builder, AFailingPluginSetupStopsTheBuild) {
  // The setup error must come back from build with its text intact, so that the reason for a
  // failed start can be shown.
  struct Failing : Plugin {
    std::string name() const override { return "bad"; }
    Status setup(Backend&, const nlohmann::json&) override { return Error("no luck"); }
  };
  Builder b;
  b.plugin(std::make_unique<Failing>());
  auto app = b.build(two_windows(), std::make_shared<HeadlessBackend>());
  ASSERT_FALSE(app.ok());
  EXPECT_NE(app.error().full_text().find("no luck"), std::string::npos);
}

// A type of its own for managed state, which is looked up by type. The atomic member makes it
// impossible to copy, so tests share it through a shared_ptr.
struct Counter {
  std::atomic<int> value{0};
};

TEST(Arguments, ExtractionErrorsNameTheCommandAndTheKey) {
  Fixture f;
  Builder b;
  b.manage(std::make_shared<Counter>());
  // Each command name selects one extraction helper, and the shared respond at the end turns its
  // Status into null or the error's short text. Only "optional" answers early, because its success
  // carries a value to check.
  b.invoke_handler([](CommandRequest& r) {
    Status status;
    if (r.name() == "text") status = r.text_arg("url").ok() ? Status() : r.text_arg("url").error();
    if (r.name() == "list") {
      auto v = r.text_list_arg("selected");
      status = v.ok() ? Status() : v.error();
    }
    if (r.name() == "optional") {
      // Two layers are unwrapped here: the Result says whether extraction worked, the optional
      // whether a value was given. A missing key and an explicit null both count as no value,
      // while a number is an error.
      auto v = r.optional_text_arg("initial");
      if (v.ok()) {
        r.respond(Answer::value(v->has_value() ? nlohmann::json(**v).dump() : "null"));
        return true;
      }
      status = v.error();
    }
    if (r.name() == "record") {
      // The converter's own error text must survive inside the message that names the command and
      // the key, which is checked separately below.
      auto v = r.record_arg<int>("profile", [](const nlohmann::json& j) -> Result<int> {
        if (!j.is_number_integer()) return Error("expected a number");
        return j.get<int>();
      });
      status = v.ok() ? Status() : v.error();
    }
    if (r.name() == "state") {
      // Only a Counter is managed, so asking for a std::string finds nothing and gives the error
      // the table expects for the key "state".
      auto v = r.state_arg<std::string>("state");
      status = v.ok() ? Status() : v.error();
    }
    r.respond(status.ok() ? Answer::null() : Answer::error(status.error().short_text()));
    return true;
  });
  f.start(std::move(b));

  struct Case {
    std::string command;
    nlohmann::json args;
    std::string key;
  };
  // Covers a missing key, a value of the wrong type, arguments that are not an object, a list with
  // one element that is not text, a converter that refuses and state that is not managed.
  std::vector<Case> failing = {
      {"text", nlohmann::json::object(), "url"},
      {"text", {{"url", 5}}, "url"},
      {"text", "not an object", "url"},
      {"list", {{"selected", {"a", 1}}}, "selected"},
      {"optional", {{"initial", 3}}, "initial"},
      {"record", {{"profile", "x"}}, "profile"},
      {"state", nlohmann::json::object(), "state"},
  };
  for (const auto& c : failing) {
    Answer a = f.call(c.command, c.args);
    EXPECT_FALSE(a.ok) << c.command;
    // The quotes are part of the search, so a message that merely contains the word "text" or
    // "list" in its prose does not pass.
    EXPECT_NE(a.text.find("\"" + c.command + "\""), std::string::npos) << a.text;
    EXPECT_NE(a.text.find("\"" + c.key + "\""), std::string::npos) << a.text;
  }
  EXPECT_NE(f.call("record", {{"profile", "x"}}).text.find("expected a number"), std::string::npos);
  EXPECT_EQ(f.call("text", {{"url", "u"}, {"extra", 1}}), Answer::null());
  EXPECT_EQ(f.call("optional", nlohmann::json::object()), Answer::value("null"));
  EXPECT_EQ(f.call("optional", {{"initial", nullptr}}), Answer::value("null"));
  EXPECT_EQ(f.call("optional", {{"initial", " a "}}), Answer::value("\" a \""));
}

TEST(Windows, OperationsRunOnTheLoopAndTheLastShownWindowEndsTheApp) {
  Fixture f;
  Builder b;
  std::promise<Status> from_worker;
  b.invoke_handler([&](CommandRequest& r) {
    Window w = r.window();
    if (r.name() == "minimize") r.respond(w.minimize().ok() ? Answer::null() : Answer::error("x"));
    if (r.name() == "drag_later") {
      // The window is captured by copy because the job may run after the handler has returned and
      // the request is gone.
      r.app().runtime().spawn([w, &from_worker] { from_worker.set_value(w.start_drag()); });
      r.respond(Answer::null());
    }
    if (r.name() == "close") r.respond(w.close().ok() ? Answer::null() : Answer::error("x"));
    return true;
  });
  f.start(std::move(b));
  EXPECT_EQ(f.call("minimize"), Answer::null());
  EXPECT_TRUE(f.backend->window("main")->minimized);
  EXPECT_FALSE(f.backend->window("console")->minimized);  // only the sending window

  EXPECT_EQ(f.call("drag_later"), Answer::null());
  EXPECT_TRUE(from_worker.get_future().get().ok());
  // A successful start_drag on the worker does not mean that the loop has already carried it out,
  // so the count is polled for up to about a second.
  for (int i = 0; i < 100 && f.backend->window("main")->drags == 0; ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(f.backend->window("main")->drags, 1);

  // Taken before the loop ends, so that the windows can still be looked up after join has
  // returned.
  AppHandle app = f.loop->handle();
  EXPECT_TRUE(app.get_window("main").has_value());
  EXPECT_EQ(f.call("close"), Answer::null());
  // The hidden console does not keep the application alive.
  EXPECT_EQ(f.loop->join(), 0);
  EXPECT_TRUE(f.backend->window("main")->closed);
  EXPECT_FALSE(app.get_window("main").has_value());
  EXPECT_TRUE(app.get_window("console").has_value());
  EXPECT_FALSE(app.get_window("main").has_value() && app.get_window("main")->minimize().ok());
}

TEST(Events, EmittedThroughAWindowOrTheApplicationAreRecordedWithTheirHandle) {
  Fixture f;
  f.start(Builder());
  AppHandle app = f.loop->handle();
  app.get_window("main")->emit("progress", R"({"a":1})");
  app.emit("progress", "true");
  ASSERT_TRUE(f.backend->wait_for_events(2));
  auto events = f.backend->events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].source, "main");
  EXPECT_EQ(events[0].payload(), R"({"a":1})");
  // An event emitted through the application has an empty source, while one emitted through a
  // window carries that window's label.
  EXPECT_EQ(events[1].source, "");
  EXPECT_EQ(events[1].name, "progress");
}

TEST(Events, KeepTheirNameAfterTheCallersTextIsGone) {
  Fixture f;
  f.start(Builder());
  AppHandle app = f.loop->handle();
  std::string name = "made-at-run-time";
  app.emit(name, "1");
  // Overwrites the caller's buffer in place at the same length, so an event that merely pointed
  // into it would now read as a row of x.
  name.assign(name.size(), 'x');
  app.emit(std::string("made-at-run-") + "time", "2");
  ASSERT_TRUE(f.backend->wait_for_events(2));
  auto events = f.backend->events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "made-at-run-time");
  // The second emit built the same text in another buffer. Equal data pointers show that both
  // events refer to one stored copy of the name.
  EXPECT_EQ(events[1].name.data(), events[0].name.data()) << "one text per name";
}

TEST(Plugins, FolderDialogFromTheBlockingPool) {
  Fixture f;
  Builder b;
  b.plugin(std::make_unique<DialogPlugin>());
  b.plugin(std::make_unique<ShellPlugin>());
  b.invoke_handler([](CommandRequest& r) {
    if (r.name() == "pick") {
      AppHandle app = r.app();
      auto start = r.optional_text_arg("initial");
      Responder out = r.responder();
      // The handler returns at once and the answer follows later through the copied responder. The
      // job then waits for the dialog, which runs on the blocking pool, so the thread that called
      // the handler stays free.
      app.runtime().spawn([app, out, start = start.value()] {
        auto chosen = app.runtime()
                          .spawn_blocking([app, start] {
                            return app.plugin<DialogPlugin>()->pick_folder_blocking(start);
                          })
                          .get();
        out.respond(Answer::value(chosen ? nlohmann::json(*chosen).dump() : "null"));
      });
      return true;
    }
    return false;
  });
  f.start(std::move(b));
  f.backend->script_folder_answer(std::string("/games"));
  EXPECT_EQ(f.call("pick", {{"initial", " /start "}}), Answer::value("\"/games\""));
  EXPECT_EQ(f.call("pick"), Answer::value("null"));  // unscripted: cancelled
  auto requests = f.backend->folder_requests();
  ASSERT_EQ(requests.size(), 2u);
  // The starting folder reaches the backend with its surrounding spaces, so nothing on the way
  // trims it. Without the argument the request holds no folder at all.
  EXPECT_EQ(requests[0], std::optional<std::string>(" /start "));
  EXPECT_EQ(requests[1], std::nullopt);
}

TEST(Setup, TheHookRunsOnceOnTheLoopAndStateIsFoundByType) {
  Fixture f;
  Builder b;
  auto counter = std::make_shared<Counter>();
  b.manage(counter);
  b.manage(std::make_shared<Counter>());  // a second value of the type is ignored
  std::promise<bool> ran;
  b.setup([&](AppHandle& app) {
    // Comparing pointers shows that the first managed Counter won over the second. A second run of
    // the hook would throw, because a promise can be set only once.
    ran.set_value(app.try_state<Counter>() == counter && app.version() == "1.2.3");
    return Status();
  });
  f.start(std::move(b));
  EXPECT_TRUE(ran.get_future().get());
  EXPECT_EQ(f.loop->handle().try_state<std::string>(), nullptr);
}

TEST(Assets, ServedWithTheirTypeAndPolicy) {
  auto assets = std::make_shared<MapAssets>();
  assets->files["index.html"] = Asset{"<html></html>", "text/html"};
  assets->files["js/app.js"] = Asset{"1;", "text/javascript"};
  assets->hashes = {{CspHash::Kind::Script, "'sha256-abc'"},
                    {CspHash::Kind::Style, "'sha256-def'"}};
  struct Case {
    std::string path;
    int status;
    std::string body;
  };
  // "/" falls back to index.html, the query and fragment are cut off, and %2F is decoded before
  // the lookup, so "/js%2Fapp.js" finds "js/app.js". A path with ".." is not resolved to a file
  // and gives 404 with an empty body.
  for (const Case& c : std::vector<Case>{{"/index.html", 200, "<html></html>"},
                                         {"/", 200, "<html></html>"},
                                         {"/js/app.js?v=2#x", 200, "1;"},
                                         {"/js%2Fapp.js", 200, "1;"},
                                         {"/missing.css", 404, ""},
                                         {"/../index.html", 404, ""}}) {
    AssetResponse r = serve_asset(assets.get(), c.path);
    EXPECT_EQ(r.status, c.status) << c.path;
    EXPECT_EQ(r.body, c.body) << c.path;
  }
  AssetResponse page = serve_asset(assets.get(), "/index.html");
  EXPECT_EQ(page.mime_type, "text/html");
  // Each hash must land in the directive of its own kind, directly after 'self'.
  EXPECT_NE(page.content_security_policy.find("script-src 'self' 'sha256-abc'"), std::string::npos);
  EXPECT_NE(page.content_security_policy.find("style-src 'self' 'sha256-def'"), std::string::npos);
  EXPECT_NE(page.content_security_policy.find("default-src 'self'"), std::string::npos);
  EXPECT_TRUE(is_app_url(page_url("index.html")));
  // This address begins with the same characters as the application's own, so a plain prefix
  // comparison would accept it; the host has to match as a whole.
  EXPECT_FALSE(is_app_url("app://localhost.evil/index.html"));
  EXPECT_FALSE(is_app_url("https://example.org/"));
}

}  // namespace
}  // namespace launcher::desktop
