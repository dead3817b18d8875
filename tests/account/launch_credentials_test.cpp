#include "account/launch_credentials.h"

#include <gtest/gtest.h>

#include "records/data_store.h"
#include "shell/shell_fixture.h"

namespace launcher::account {
namespace {

namespace fs = std::filesystem;
using shell::testing::ShellFixture;

class LaunchCredentialsTest : public ShellFixture {
 protected:
  static LaunchRequest request(std::string login, std::string password) {
    LaunchRequest r;
    r.login = std::move(login);
    r.password = std::move(password);
    return r;
  }
  void save(std::string login, std::string password) {
    ASSERT_TRUE(
        save_credentials_file(kCredentialsFileName, SavedCredentials{login, password}).ok());
  }
  // The password must never reach the log.
  void expect_not_logged(const std::string& secret) {
    EXPECT_EQ(log().text().find(secret), std::string::npos) << log().text();
  }
};

TEST_F(LaunchCredentialsTest, AFilledRequestIsUsedAsSent) {
  save("saved", "saved-SECRET");
  auto got = resolve_credentials(request("  ann ", "pw-SECRET-1"));
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got->login, "  ann ");
  EXPECT_EQ(got->password, "pw-SECRET-1");
  EXPECT_NE(log().text().find(kRequestCredentialsUsedText), std::string::npos);
  expect_not_logged("pw-SECRET-1");
}

TEST_F(LaunchCredentialsTest, AnIncompleteRequestFallsBackToTheWholeSavedPair) {
  save(" bob", "saved-SECRET-2 ");
  for (auto [login, password] : {std::pair{"ann", ""}, {"", "pw"}, {" \t", "\u3000"}}) {
    auto got = resolve_credentials(request(login, password));
    ASSERT_TRUE(got.ok()) << got.error().full_text();
    EXPECT_EQ(got->login, " bob");
    EXPECT_EQ(got->password, "saved-SECRET-2 ");
  }
  EXPECT_NE(log().text().find(std::string(kSavedUsedPrefix) + " bob"), std::string::npos);
  expect_not_logged("saved-SECRET-2");
}

TEST_F(LaunchCredentialsTest, NothingUsableIsAnErrorForThePlayer) {
  auto none = resolve_credentials(request("ann", ""));
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().short_text(), kNoCredentialsError);
  EXPECT_NE(log().text().find(kNothingSavedText), std::string::npos);

  save("bob", "  ");
  auto incomplete = resolve_credentials(request("", ""));
  ASSERT_FALSE(incomplete.ok());
  EXPECT_EQ(incomplete.error().short_text(), kCredentialsIncompleteError);
  EXPECT_NE(log().text().find(kSavedIncompleteText), std::string::npos);
}

TEST_F(LaunchCredentialsTest, AnUnreadableStoreAnswersItsMessageAndLogsNothing) {
  fs::create_directories(data_dir());
  shell::testing::LogCapture quiet;
  launcher::testing::write_file(data_dir() / kCredentialsFileName, "not sealed, not JSON");
  auto got = resolve_credentials(request("", ""));
  ASSERT_FALSE(got.ok());
  auto direct = load_credentials_file(kCredentialsFileName);
  ASSERT_FALSE(direct.ok());
  EXPECT_EQ(got.error().short_text(), direct.error().short_text());
  EXPECT_EQ(got.error().cause(), nullptr);
  EXPECT_TRUE(quiet.lines().empty()) << quiet.text();
}

}  // namespace
}  // namespace launcher::account
