#include "core/error.h"

#include <gtest/gtest.h>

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
  EXPECT_EQ(r.error().full_text(), "Не удалось открыть /tmp/x.jar: No such file or directory");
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
