#include "shell/progress.h"

#include <gtest/gtest.h>

#include "shell/headless_shell.h"

namespace launcher::shell {
namespace {

using testing::HeadlessShell;

std::vector<desktop::Event> events_named(desktop::HeadlessBackend& backend,
                                         std::string_view prefix) {
  std::vector<desktop::Event> out;
  for (auto& e : backend.events())
    if (e.name.rfind(prefix, 0) == 0 || e.name == prefix) out.push_back(e);
  return out;
}

std::vector<desktop::Event> progress_events(desktop::HeadlessBackend& backend) {
  std::vector<desktop::Event> out;
  for (auto& e : backend.events())
    if (e.name == kProgressEventName || e.name == kProgressEventAltName) out.push_back(e);
  return out;
}

TEST(Progress, EachEventGoesUnderBothNamesThroughMainAndTheApplication) {
  HeadlessShell launcher;
  ProgressEvent event = new_progress_event("install", 250, "Say \"hi\"\nnext");
  event.detail = "mods/a.jar";
  emit_progress(launcher.handle(), event);

  auto events = progress_events(launcher.backend());
  ASSERT_EQ(events.size(), 4u);
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& e : events) got.emplace_back(e.name, e.source);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                     {std::string(kProgressEventName), "main"},
                     {std::string(kProgressEventAltName), "main"},
                     {std::string(kProgressEventName), ""},
                     {std::string(kProgressEventAltName), ""}}));
  for (const auto& e : events)
    EXPECT_EQ(
        e.payload,
        R"({"stage":"install","percent":250,"status":"Say \"hi\"\nnext","extra":"mods/a.jar"})");
  // The copy kept as the last progress, detail included.
  auto last = launcher.state()->last_progress->lock();
  ASSERT_TRUE(last->has_value());
  EXPECT_EQ(**last, event);
}

TEST(Progress, WithoutTheMainWindowOnlyTheApplicationEmits) {
  HeadlessShell launcher;
  // Closing "main" ends the loop; the handles stay usable for emitting.
  ASSERT_TRUE(launcher.handle().get_window("main")->close().ok());
  for (int i = 0; i < 200 && launcher.handle().get_window("main"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_FALSE(launcher.handle().get_window("main").has_value());
  ProgressEvent event;
  event.stage = "launch";
  event.percent = 22;
  emit_progress(launcher.handle(), event);
  auto events = progress_events(launcher.backend());
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].source, "");
  EXPECT_EQ(events[1].source, "");
  EXPECT_EQ(events[0].payload, R"({"stage":"launch","percent":22,"status":null,"extra":null})");
}

TEST(Progress, TheLogLineQuotesAndEscapesTheMessage) {
  struct Case {
    ProgressEvent event;
    std::string line;
  };
  std::vector<Case> cases = {
      {new_progress_event("install", 3, "Загрузка \"a\"\t\\"),
       "[progress] install 3% \"Загрузка \\\"a\\\"\\t\\\\\""},
      {new_progress_event("auth", 100, std::string("a\nb\0c\x01", 6)),
       "[progress] auth 100% \"a\\nb\\0c\\u{1}\""},
      {ProgressEvent{"launch", 7, std::nullopt, "x"}, "[progress] launch 7% none"},
      // Controls among letters of two and three bytes, and a byte that is no UTF-8.
      {new_progress_event("install", 5, "ё\u0085\u00a0ß\u2028я\xff"),
       "[progress] install 5% \"ё\\u{85}\u00a0ß\\u{2028}я\\xff\""},
  };
  for (const auto& c : cases) EXPECT_EQ(progress_log_line(c.event), c.line);
}

TEST(Progress, GameRunningIsStoredAndEmittedEveryTime) {
  HeadlessShell launcher;
  set_game_running(launcher.handle(), true);
  EXPECT_TRUE(launcher.state()->game_running->load());
  set_game_running(launcher.handle(), true);
  set_game_running(launcher.handle(), false);
  EXPECT_FALSE(launcher.state()->game_running->load());
  std::vector<std::string> payloads;
  for (const auto& e : events_named(launcher.backend(), kGameRunningEventName))
    payloads.push_back(e.source + ":" + e.payload);
  EXPECT_EQ(payloads, (std::vector<std::string>{"main:true", ":true", "main:true", ":true",
                                                "main:false", ":false"}));
}

TEST(Progress, APoisonedLastProgressIsLeftAlone) {
  HeadlessShell launcher;
  auto last = launcher.state()->last_progress;
  try {
    auto held = last->lock();
    *held = new_progress_event("install", 1, "before");
    throw std::runtime_error("holder fails");
  } catch (const std::runtime_error&) {
  }
  emit_progress(launcher.handle(), new_progress_event("install", 2, "after"));
  auto held = last->lock();
  EXPECT_TRUE(held.poisoned());
  EXPECT_EQ((*held)->message, "before");
  EXPECT_EQ(progress_events(launcher.backend()).size(), 4u);  // still emitted
}

}  // namespace
}  // namespace launcher::shell
