#include "core/error.h"

#include <gtest/gtest.h>

#include <future>

namespace launcher {
namespace {

Result<int> fails_with(std::errc code) {
  return Error::from_code(std::make_error_code(code));
}

TEST(ErrorTest, ContextGivesShortAndFullText) {
  auto r = with_error_context(fails_with(std::errc::no_such_file_or_directory), ErrorContext::Open,
                              std::filesystem::path("/tmp/x.jar"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().short_text(), "Не удалось открыть /tmp/x.jar");
  EXPECT_EQ(r.error().full_text(), "Не удалось открыть /tmp/x.jar: нет такого файла или папки");
  EXPECT_TRUE(r.error().is_not_found());
  EXPECT_FALSE(r.error().trace().empty());
}

TEST(ErrorTest, SuccessPassesUnchanged) {
  Result<int> r = 7;
  auto out = with_error_context(std::move(r), ErrorContext::Read, std::string("u"));
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(*out, 7);
}

TEST(ErrorTest, TwoContextsKeepOuterAsShortText) {
  Status inner = with_error_context(Status(Error("boom")), ErrorContext::Write, "a");
  Status outer = with_message(std::move(inner), "Install failed");
  EXPECT_EQ(outer.error().short_text(), "Install failed");
  EXPECT_EQ(outer.error().full_text(), "Install failed: Не удалось записать a: boom");
}

// A player reads why a file operation or a transfer failed, once, whatever the chain holds.
TEST(ErrorTest, ThePlayerTextSaysTheReasonOnce) {
  const Error denied = Error::from_code(std::make_error_code(std::errc::permission_denied));
  const Error refused =
      Error::wrap("в соединении отказано", std::make_error_code(std::errc::connection_refused),
                  Error("Failed to connect to 127.0.0.1 port 1"));
  struct Case {
    Error error;
    std::string player_text;
  } cases[] = {
      {Error::wrap("Не удалось удалить /g/mods", denied),
       "Не удалось удалить /g/mods: нет доступа"},
      // Between the message and the OS: another context of ours; the OS still speaks.
      {Error::wrap("Не удалось переместить в /g/a.jar",
                   Error::wrap("Не удалось создать /g/x", denied)),
       "Не удалось переместить в /g/a.jar: нет доступа"},
      {Error::wrap("Не удалось связаться с сервером авторизации", refused),
       "Не удалось связаться с сервером авторизации: в соединении отказано"},
      // A message that says it already, or an error without a system reason, stays as it is.
      {Error::wrap("Нет доступа: нет доступа", denied), "Нет доступа: нет доступа"},
      {Error::wrap("Сборка не найдена", Error("detail")), "Сборка не найдена"},
      // A code of another kind (a reader's, say) is no system reason.
      {Error::wrap("Список сборок не прочитан",
                   Error("expected a value", std::make_error_code(std::future_errc::no_state))),
       "Список сборок не прочитан"},
      {denied, "нет доступа"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.error.player_text(), c.player_text) << c.error.full_text();
  EXPECT_EQ(refused.code(), std::errc::connection_refused);
}

Result<int> twice(Result<int> in) {
  LAUNCHER_TRY_ASSIGN(int v, std::move(in));
  return v * 2;
}

TEST(ErrorTest, TryMacrosPropagate) {
  EXPECT_EQ(*twice(21), 42);
  EXPECT_EQ(twice(Error("no")).error().short_text(), "no");
}

}  // namespace
}  // namespace launcher
