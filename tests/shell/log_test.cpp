#include "shell/log.h"

#include <gtest/gtest.h>

#include "desktop/headless/headless_backend.h"
#include "platform/folders.h"
#include "records/data_store.h"
#include "support/temp_dir.h"

namespace launcher::shell {
namespace {

TEST(Log, TextsStartingWithABracketAfterWhiteSpaceStayUnchanged) {
  struct Case {
    std::string text;
    std::string line;
  };
  std::string prefix(kLogPrefix);
  for (const Case& c : std::vector<Case>{
           {"[install] step", "[install] step"},
           {"  \t[x] y", "  \t[x] y"},
           {"\u00a0[x]", "\u00a0[x]"},
           {"\u3000\u2028[x]", "\u3000\u2028[x]"},
           {"plain", prefix + "plain"},
           {"", prefix},
           {"   ", prefix + "   "},
           {"x [y]", prefix + "x [y]"},
           {"\u200b[x]", prefix + "\u200b[x]"},  // zero-width space is not white space
           {"a\nb", prefix + "a\nb"},
       })
    EXPECT_EQ(format_log_line(c.text), c.line) << c.text;
}

TEST(Log, EachLineGoesToStandardErrorTheFileAndOnceSetUpTheFrontEnd) {
  launcher::testing::TempDir dir;
  std::vector<std::string> file;
  Log log([&](std::string_view line) {
    file.emplace_back(line);
    return Status();
  });

  auto first = std::make_shared<desktop::HeadlessBackend>();
  auto second = std::make_shared<desktop::HeadlessBackend>();
  desktop::AppDescription d;
  d.windows = {context::WindowOptions{}};
  auto app1 = desktop::Builder().build(d, first);
  auto app2 = desktop::Builder().build(d, second);
  ASSERT_TRUE(app1.ok() && app2.ok());

  ::testing::internal::CaptureStderr();
  log.write("before set-up");
  log.init(app1->handle());
  log.init(app2->handle());  // the first handle stays
  log.write("[x] after\nset-up");
  std::string err = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(err, std::string(kLogPrefix) + "before set-up\n[x] after\nset-up\n");
  EXPECT_EQ(file, (std::vector<std::string>{std::string(kLogPrefix) + "before set-up",
                                            "[x] after\nset-up"}));
  auto events = first->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, kLogEventName);
  EXPECT_EQ(events[0].payload(), R"("[x] after\nset-up")");
  EXPECT_TRUE(second->events().empty());
}

TEST(Log, AFailingFileStillLetsTheOtherOutputsThrough) {
  Log log([](std::string_view) { return Status(Error("disk gone")); });
  auto backend = std::make_shared<desktop::HeadlessBackend>();
  desktop::AppDescription d;
  d.windows = {context::WindowOptions{}};
  auto app = desktop::Builder().build(d, backend);
  ASSERT_TRUE(app.ok());
  log.init(app->handle());
  ::testing::internal::CaptureStderr();
  log.write("[a] line");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[a] line\n");
  EXPECT_EQ(backend->events().size(), 1u);
}

}  // namespace
}  // namespace launcher::shell

namespace launcher::shell {
namespace {

TEST(Log, TheProcessLogAppendsEachLineToTheLogFileOfTheDataFolderInEffect) {
  launcher::testing::TempDir home, moved, overridden;
  ::setenv("XDG_DATA_HOME", home.path().c_str(), 1);
  ::testing::internal::CaptureStderr();
  log_text("[test] first");
  log_line("second\nline");
  // The file stays open between lines, yet follows the data folder when it moves.
  ::setenv("XDG_DATA_HOME", moved.path().c_str(), 1);
  log_text("[test] moved");
  {
    platform::ScopedUserFolders folders(
        platform::UserFolders{overridden.path(), std::nullopt, std::nullopt});
    log_text("[test] overridden");
  }
  log_text("[test] back");
  ::testing::internal::GetCapturedStderr();
  auto log_file = [](const launcher::testing::TempDir& dir) {
    return launcher::testing::read_file(dir.path() / kDataFolderName / kLogFileName);
  };
  EXPECT_EQ(log_file(home), "[test] first\n" + std::string(kLogPrefix) + "second\nline\n");
  EXPECT_EQ(log_file(moved), "[test] moved\n[test] back\n");
  EXPECT_EQ(log_file(overridden), "[test] overridden\n");
}

}  // namespace
}  // namespace launcher::shell
