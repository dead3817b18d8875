// Sign-in, registration, session restore and logout through the real command handler,
// against a stand-in account service on 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "account/account_client.h"
#include "account/device_fingerprint.h"
#include "account/registration.h"
#include "commands/accounts/stand_in_service.h"
#include "commands/launcher_fixture.h"
#include "platform/protected_data.h"
#include "records/data_store.h"

namespace launcher::commands {
namespace {

// The texts and requests of the account client these commands answer with.
using namespace launcher::account;

using desktop::Answer;
using nlohmann::json;
using testing::HeadlessLauncher;
using testing::StandInService;

// The tests search whole files and logs for these three strings as plain substrings, so each must
// be distinctive enough not to turn up there by chance. A short value such as "ok" could make the
// leak checks fail on harmless text.
constexpr const char* kPassword = "correct-horse-42";
constexpr const char* kToken = "tok-7f3a9c";
constexpr const char* kRefresh = "ref-81b2e0";

std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Builds the argument of the login command. Keys in extra are added to the default request or
// replace its values: {"remember", false} overrides the default true, while {"totpCode", "123456"}
// adds a field the default does not have.
json login_args(json extra = json::object()) {
  json request = {{"login", "steve"}, {"password", kPassword}, {"remember", true}};
  request.update(extra);
  return {{"request", request}};
}

// The account service with its three sign-in routes and a launcher pointed at them.
class SignIn : public ::testing::Test {
 protected:
  // The default replies describe a sign-in that works although the device route answers 500. Tests
  // override single routes or endpoints afterwards, and what they leave alone keeps these values.
  void SetUp() override {
    service.route("POST", "/auth/login");
    service.route("GET", "/auth/me");
    service.route("POST", "/hwid");
    service.route("POST", "/signup");
    service.start();
    service.answer(
        "/auth/login", 200,
        json{{"access_token", kToken}, {"refresh_token", kRefresh}, {"expires_in", 120}}.dump());
    // Answers only a request that carries the token handed out by /auth/login and gives 401
    // otherwise. A sign-in that succeeds against this handler therefore shows that the token of
    // the first reply was passed on to the second request.
    service.set("/auth/me", [](const httplib::Request& req, httplib::Response& res) {
      if (req.get_header_value("Authorization") != std::string("Bearer ") + kToken) {
        res.status = 401;
        return;
      }
      res.set_content(R"({"user":{"id":7,"uuid":"u-1","nickname":"Steve","money":12.5}})",
                      "application/json");
    });
    service.answer("/hwid", 500, "oops", "text/plain");
    auto state = launcher.state();
    state->endpoints.login_url = service.url("/auth/login");
    state->endpoints.me_url = service.url("/auth/me");
    state->endpoints.device_url = service.url("/hwid");
    state->endpoints.register_url = service.url("/signup");
  }

  std::filesystem::path data_file(std::string_view name) const {
    return launcher.data_home() / kDataFolderName / name;
  }
  std::string log_text() const { return launcher::testing::read_file(data_file(kLogFileName)); }
  // Checks disk and memory together, since a command could clear one and leave the other. The
  // result of lock() is used within one statement and not kept, so the next command can take the
  // same locks.
  void expect_nothing_signed_in() {
    for (auto name : {kSessionFileName, kProfileFileName, kCredentialsFileName})
      EXPECT_FALSE(std::filesystem::exists(data_file(name))) << name;
    EXPECT_FALSE(launcher.state()->current_session->lock()->has_value());
    EXPECT_FALSE(launcher.state()->current_account->lock()->has_value());
  }

  // The key of the sealed files in a folder of the test's own, without the desktop's
  // Secret Service.
  launcher::testing::TempDir key_folder;
  // Members are built in the order they are declared and destroyed in reverse. The key folder must
  // come before this member, which reads its path, and the launcher comes last so that it starts
  // with the key settings in place and goes away before they do.
  platform::ScopedDataProtectionOptions protection{{false, {}, key_folder.path()}};
  StandInService service;
  HeadlessLauncher launcher;
};

// Follows one sign-in through everything it touches: the reply, the requests that were sent, the
// state in memory, the files and the log. It relies on the fixture's default replies alone.
TEST_F(SignIn, SignsInSavesSealedFilesFillsTheStateAndRegistersTheDevice) {
  const std::int64_t before = now_seconds();
  Answer answer = launcher.call("login", login_args());
  ASSERT_TRUE(answer.ok) << answer.text;

  json reply = json::parse(answer.text);
  EXPECT_EQ(reply["session"]["accessToken"], kToken);
  EXPECT_EQ(reply["session"]["refreshToken"], kRefresh);
  EXPECT_EQ(reply["session"]["login"], "steve");
  // The expiry is the moment of sign-in plus the 120 seconds of the reply, and that moment lies
  // somewhere between the two clock readings. If the call starts at 1000 and ends by 1002, the
  // values 1120 to 1122 are accepted.
  EXPECT_GE(reply["session"]["expiresAtUnix"].get<std::int64_t>(), before + 120);
  EXPECT_LE(reply["session"]["expiresAtUnix"].get<std::int64_t>(), now_seconds() + 120);
  EXPECT_EQ(reply["account"]["nickname"], "Steve");

  auto sent = service.received("/auth/login");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header("Accept"), "application/json");
  // The whole body is compared, so an extra field fails the test too. The remember flag stays in
  // the launcher, and without a code neither of the two code keys is sent.
  EXPECT_EQ(json::parse(sent[0].body),
            (json{{"login", "steve"}, {"password", kPassword}, {"hwid", device_fingerprint()}}));
  auto device = service.received("/hwid");
  ASSERT_EQ(device.size(), 1u);  // its 500 does not fail the sign-in
  EXPECT_EQ(device[0].header("Authorization"), std::string("Bearer ") + kToken);
  EXPECT_EQ(json::parse(device[0].body), (json{{"hwid", device_fingerprint()}}));

  auto state = launcher.state();
  // Stops the test if the optional is empty, because the next line dereferences it.
  ASSERT_TRUE(state->current_session->lock()->has_value());
  EXPECT_EQ((*state->current_session->lock())->access_token, kToken);
  EXPECT_EQ((*state->current_account->lock())->id, 7);

  // Secrets are sealed on disk and never reach the log.
  auto credentials = load_credentials_file(kCredentialsFileName);
  // A load can succeed and still hold no value, so both layers are checked before the double
  // dereference below.
  ASSERT_TRUE(credentials.ok() && credentials->has_value());
  EXPECT_EQ((*credentials)->password, kPassword);
  auto session = load_session_file(kSessionFileName);
  ASSERT_TRUE(session.ok() && session->has_value());
  EXPECT_EQ((*session)->access_token, kToken);
  for (auto name : {kCredentialsFileName, kSessionFileName}) {
    std::string bytes = launcher::testing::read_file(data_file(name));
    // An empty string contains no secret and would pass both searches below, so the file must be
    // shown to have content first.
    EXPECT_FALSE(bytes.empty()) << name;
    EXPECT_EQ(bytes.find(kPassword), std::string::npos) << name;
    EXPECT_EQ(bytes.find(kToken), std::string::npos) << name;
  }
  std::string log = log_text();
  // Finding the login address shows that the log was written and read back. Without this, an empty
  // log would satisfy the search for secrets.
  EXPECT_NE(log.find(service.url("/auth/login")), std::string::npos) << log;
  for (const char* secret : {kPassword, kToken, kRefresh})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in " << log;
}

TEST_F(SignIn, TwoFactorCodeIsAskedForThenSentUnderBothKeys) {
  service.set("/auth/login", [](const httplib::Request& req, httplib::Response& res) {
    json body = json::parse(req.body);
    // Both spellings must hold the right code, so a request with only one of them is refused. A
    // missing key reads as an empty text, which does not match either.
    if (body.value("totp_code", "") == "123456" && body.value("totpCode", "") == "123456") {
      // This reply has only the camel-case token, with no refresh token and no lifetime. The test
      // thereby also covers the other spelling and the default lifetime checked further down.
      res.set_content(json{{"accessToken", kToken}}.dump(), "application/json");
      return;
    }
    res.status = 401;
    // The presence of the key separates a wrong code from a missing one. "000000" arrives under
    // totp_code and gets the first text, a request without the key gets the second, and both carry
    // the same totp_required code.
    std::string message = body.contains("totp_code") ? "Неверный код" : "Нужен код";
    res.set_content(json{{"detail", {{"code", "totp_required"}, {"message", message}}}}.dump(),
                    "application/json");
  });

  // No code, and an empty code: the marker, nothing stored.
  for (json code : {json(nullptr), json("")}) {
    // Null stands for a request without the field, while the empty text is really passed to the
    // command. Both must lead to the same request, as the loop over the received bodies checks.
    json args = code.is_null() ? login_args() : login_args({{"totpCode", code}});
    EXPECT_EQ(launcher.call("login", args), Answer::error(std::string(kTwoFactorMarker)));
    expect_nothing_signed_in();
  }
  for (const auto& sent : service.received("/auth/login")) {
    EXPECT_FALSE(json::parse(sent.body).contains("totp_code")) << sent.body;
    EXPECT_FALSE(json::parse(sent.body).contains("totpCode")) << sent.body;
  }
  // A refused code gives the service's message, never the marker.
  EXPECT_EQ(launcher.call("login", login_args({{"totpCode", "000000"}})),
            Answer::error("Неверный код"));

  // The right code, without keeping the session: an older session file stays as it was.
  AccountSession older{"older-token", std::nullopt, 5, "steve"};
  // The old token and the expiry of 5 differ from anything this sign-in produces, so an
  // overwritten file would show in the comparison below.
  ASSERT_TRUE(save_session_file(kSessionFileName, older).ok());
  Answer ok = launcher.call("login", login_args({{"totpCode", "123456"}, {"remember", false}}));
  ASSERT_TRUE(ok.ok) << ok.text;
  EXPECT_EQ(**load_session_file(kSessionFileName), older);
  EXPECT_EQ((*launcher.state()->current_session->lock())->access_token, kToken);
  // With no lifetime in the reply, 3600 seconds are assumed. The clock is read again after the
  // call, so 10 seconds of slack are allowed: a sign-in at 1000 expires at 4600, and a check at
  // 1002 asks for at least 4592.
  EXPECT_EQ((*launcher.state()->current_session->lock())->expires_at >= now_seconds() + 3590, true);
  // Turning remember off holds back only the session file. The credentials and the profile are
  // written all the same.
  EXPECT_TRUE(std::filesystem::exists(data_file(kCredentialsFileName)));
  EXPECT_TRUE(std::filesystem::exists(data_file(kProfileFileName)));
  EXPECT_EQ(log_text().find("123456"), std::string::npos);
}

TEST_F(SignIn, FailuresAnswerTheirMessageAndLeaveNothingBehind) {
  // One row gives the replies of both steps and the expected text. When the login reply already
  // fails, the account fields are not reached and serve as filler.
  struct Case {
    const char* what;
    int login_status;
    std::string login_body;
    int me_status;
    std::string me_body;
    std::string want;
  };
  const std::string token = json{{"access_token", kToken}}.dump();
  // Rows run from the sign-in step to the account step. A token key that is present but null
  // decides the outcome, so the "x" under the second spelling is not used. A 401 from the account
  // route gives the fixed text and drops the service's "nope", whereas the login route's own
  // message is passed through.
  const Case cases[] = {
      // A server's fault says its status, and is never taken for a wrong password.
      {"HTML error page", 502, "<html>Bad gateway</html>", 200, "{}",
       std::string(kSignInAnswerMessage) + " (ошибка сервера, HTTP 502)"},
      {"server fault without a message", 503, "{}", 200, "{}",
       std::string(kSignInServerFault) + " (ошибка сервера, HTTP 503)"},
      {"server fault with a message", 500, R"({"message":"База недоступна"})", 200, "{}",
       "База недоступна (ошибка сервера, HTTP 500)"},
      {"service message", 401, R"({"message":"Неверный пароль"})", 200, "{}", "Неверный пароль"},
      {"no message", 403, R"({"status":"no"})", 200, "{}", std::string(kSignInDefaultMessage)},
      {"null first token", 200, R"({"access_token":null,"accessToken":"x"})", 200, "{}",
       std::string(kMissingTokenMessage)},
      {"token not text", 200, R"({"access_token":5})", 200, "{}",
       std::string(kMissingTokenMessage)},
      {"account refused", 200, token, 401, R"({"message":"nope"})",
       std::string(kAccountRefusedMessage)},
      {"account refused by a fault", 200, token, 503, "{}",
       std::string(kAccountRefusedMessage) + " (ошибка сервера, HTTP 503)"},
      {"account not JSON", 200, token, 200, "<html/>", std::string(kAccountAnswerMessage)},
      {"account wrapper null", 200, token, 200, R"({"user":null})",
       std::string(kAccountContentMessage)},
      {"account of the wrong shape", 200, token, 200, R"({"user":{"id":"seven"}})",
       std::string(kAccountContentMessage)},
  };
  // All rows run on the same launcher, so both replies are replaced each time, and the check after
  // each row catches anything a failed attempt left behind.
  for (const Case& c : cases) {
    service.answer("/auth/login", c.login_status, c.login_body);
    service.answer("/auth/me", c.me_status, c.me_body);
    EXPECT_EQ(launcher.call("login", login_args()), Answer::error(c.want)) << c.what;
    expect_nothing_signed_in();
  }
  // Several rows did obtain a valid token, yet no device was registered. Registration therefore
  // comes after the account has been read successfully.
  EXPECT_TRUE(service.received("/hwid").empty());

  // Addresses that cannot be reached: the transport messages, with the cause.
  service.answer("/auth/login", 200, token);
  auto state = launcher.state();
  state->endpoints.me_url = "";
  EXPECT_EQ(launcher.call("login", login_args()),
            Answer::error(std::string(kAccountTransportMessage) + ": неверный адрес"));
  // The account address is still empty here, but the sign-in request fails first, so the answer
  // names the sign-in step and the refused connection.
  state->endpoints.login_url = HeadlessLauncher::closed_endpoints().login_url;
  EXPECT_EQ(launcher.call("login", login_args()),
            Answer::error(std::string(kSignInTransportMessage) + ": в соединении отказано"));
  expect_nothing_signed_in();
  EXPECT_EQ(log_text().find(kPassword), std::string::npos);
}

TEST_F(SignIn, TokenLifetimeOfEveryShape) {
  struct Case {
    json lifetime;
    std::int64_t want;
  };
  // Integers are taken as they are, even zero or negative ones: -60 gives an expiry one minute in
  // the past and the sign-in still succeeds. A fraction, a text and null all fall back to 3600, so
  // "60" is not read as a number.
  const Case cases[] = {
      {json(-60), -60}, {json(0), 0}, {json(1.5), 3600}, {json("60"), 3600}, {json(nullptr), 3600}};
  for (const Case& c : cases) {
    service.answer("/auth/login", 200,
                   json{{"access_token", kToken}, {"expiresIn", c.lifetime}}.dump());
    const std::int64_t before = now_seconds();
    Answer answer = launcher.call("login", login_args());
    ASSERT_TRUE(answer.ok) << answer.text;
    auto expiry = json::parse(answer.text)["session"]["expiresAtUnix"].get<std::int64_t>();
    EXPECT_GE(expiry, before + c.want) << c.lifetime;
    EXPECT_LE(expiry, now_seconds() + c.want) << c.lifetime;
  }
  // A huge lifetime stays inside the 64-bit range.
  service.answer("/auth/login", 200,
                 json{{"access_token", kToken}, {"expires_in", INT64_MAX}}.dump());
  Answer huge = launcher.call("login", login_args());
  ASSERT_TRUE(huge.ok) << huge.text;
  // Adding the current time to INT64_MAX would overflow, so the sum has to stop at the maximum.
  // The comparison can be exact because the clock no longer affects the result.
  EXPECT_EQ(json::parse(huge.text)["session"]["expiresAtUnix"], INT64_MAX);
}

TEST_F(SignIn, DeviceRegistrationIsSkippedWithoutAnAddressAndBoundedWhenSilent) {
  // An address made only of spaces counts as no address. The request is skipped altogether, which
  // is why the log has no line about it either.
  launcher.state()->endpoints.device_url = "  ";
  ASSERT_TRUE(launcher.call("login", login_args()).ok);
  EXPECT_TRUE(service.received("/hwid").empty());
  EXPECT_EQ(log_text().find("/hwid"), std::string::npos);

  // A device service that never answers: the sign-in still succeeds after the limit.
  // Shared with the handler, which may still run on the server's thread after this body ends.
  struct Hold {
    std::mutex mutex;
    std::condition_variable released;
    bool done = false;
  };
  auto hold = std::make_shared<Hold>();
  service.set("/hwid", [hold](const httplib::Request&, httplib::Response& res) {
    std::unique_lock lock(hold->mutex);
    // The condition covers a wake-up without cause and a release that came before the wait began.
    // The 30 seconds bound the handler's stay on the server's thread even if the flag is never
    // set.
    hold->released.wait_for(lock, std::chrono::seconds(30), [&] { return hold->done; });
    res.status = 200;
  });
  launcher.state()->endpoints.device_url = service.url("/hwid");
  Answer answer = launcher.call("login", login_args());
  {
    // The flag is set under the mutex the handler waits with, so the change cannot slip in between
    // its check and its sleep. The block ends before the notification, so a woken handler does not
    // run into a lock still held here.
    std::lock_guard lock(hold->mutex);
    hold->done = true;
  }
  hold->released.notify_all();
  EXPECT_TRUE(answer.ok) << answer.text;
  // A handler that ran out its 30 seconds would have answered 200. The transport message shows
  // that the client gave up before that.
  EXPECT_NE(log_text().find(std::string(kDeviceTransportMessage)), std::string::npos);
}

TEST_F(SignIn, RegistrationSendsTheFormAndAnswersTheServiceMessage) {
  // The empty email, the spaces and the confirmation that differs from the password are
  // deliberate: the command must forward them without trimming, dropping or comparing.
  json form = {
      {"login", "alex"}, {"email", ""}, {"password", kPassword}, {"confirmPassword", " x "}};
  service.answer("/signup", 201, "");
  EXPECT_EQ(launcher.call("register", {{"request", form}}), Answer::null());
  auto sent = service.received("/signup");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header("Accept"), "application/json");
  // Only key names change on the way out: login becomes nickname, and the confirmation takes the
  // name the service expects.
  EXPECT_EQ(json::parse(sent[0].body), (json{{"nickname", "alex"},
                                             {"email", ""},
                                             {"password", kPassword},
                                             {std::string(kRegisterConfirmServiceKey), " x "}}));

  struct Case {
    int status;
    std::string body;
    std::string want;
  };
  // An empty expected text stands for success. With status 200 the body does not matter, even if
  // it is not JSON. For a refusal the message is taken from the first entry under errors or from
  // detail, and an unreadable body gives the default text with the status.
  const Case cases[] = {
      {200, "not json", ""},
      {400, R"({"errors":{"email":["Почта уже занята"]}})", "Почта уже занята"},
      {500, "<html>Internal error</html>",
       std::string(kRegisterDefaultMessage) + " (ошибка сервера, HTTP 500)"},
      {409, R"({"detail":"Ник занят"})", "Ник занят"},
  };
  for (const Case& c : cases) {
    service.answer("/signup", c.status, c.body);
    Answer want = c.want.empty() ? Answer::null() : Answer::error(c.want);
    EXPECT_EQ(launcher.call("register", {{"request", form}}), want) << c.body;
  }
  launcher.state()->endpoints.register_url = "";
  EXPECT_EQ(launcher.call("register", {{"request", form}}),
            Answer::error(std::string(kRegisterTransportMessage) + ": неверный адрес"));
  expect_nothing_signed_in();
  EXPECT_EQ(log_text().find(kPassword), std::string::npos);
}

// The steps build on each other: a session or profile file saved in one step is still there in the
// next, so their order matters. Putting the held session back in memory between steps shows
// whether a restore touched it.
TEST_F(SignIn, RestoreBringsBackWhatIsStoredAndLogoutForgetsIt) {
  auto state = launcher.state();
  // No files: both null, and a session already held stays.
  AccountSession held{"held", std::nullopt, 1, "steve"};
  *state->current_session->lock() = held;
  EXPECT_EQ(launcher.call("restore_session"), Answer::value(R"({"profile":null,"session":null})"));
  EXPECT_EQ(**state->current_session->lock(), held);

  // A session file alone, expired: restored unchanged.
  AccountSession expired{"stored", std::string("r"), 100, "steve"};
  ASSERT_TRUE(save_session_file(kSessionFileName, expired).ok());
  Answer restored = launcher.call("restore_session");
  ASSERT_TRUE(restored.ok) << restored.text;
  EXPECT_EQ(json::parse(restored.text),
            (json{{"session", to_json_value(expired)}, {"profile", nullptr}}));
  EXPECT_EQ(**state->current_session->lock(), expired);

  // A broken profile file fails the whole restore and changes nothing.
  *state->current_session->lock() = held;
  // The session file from the step before is still readable. If the restore took it over before
  // reading the profile, the token in memory would change from "held" to "stored".
  launcher::testing::write_file(data_file(kProfileFileName), "{oops");
  EXPECT_FALSE(launcher.call("restore_session").ok);
  EXPECT_EQ(**state->current_session->lock(), held);

  // Both files good.
  UserAccount account;
  account.nickname = "Steve";
  account.donate_roles = std::vector<json>{json{{"id", 1}}};
  ASSERT_TRUE(save_profile_file(kProfileFileName, account).ok());
  restored = launcher.call("restore_session");
  ASSERT_TRUE(restored.ok) << restored.text;
  EXPECT_EQ(json::parse(restored.text)["profile"], to_json_value(account));
  EXPECT_EQ(**state->current_account->lock(), account);

  // A session sealed under a key this user no longer has (another machine's, a lost key
  // file): no session, the whole chain in the log, and the profile still restored.
  {
    launcher::testing::TempDir elsewhere;
    platform::DataProtectionOptions other_key;
    other_key.use_secret_service = false;
    other_key.key_folder = elsewhere / "keys";
    // While this object lives, sealing uses a key in the other folder. The block ends before the
    // restore, which then runs with the fixture's own key and cannot open the file written here.
    platform::ScopedDataProtectionOptions scope(other_key);
    ASSERT_TRUE(save_session_file(kSessionFileName, expired).ok());
  }
  *state->current_session->lock() = held;
  restored = launcher.call("restore_session");
  ASSERT_TRUE(restored.ok) << restored.text;
  EXPECT_EQ(json::parse(restored.text),
            (json{{"session", nullptr}, {"profile", to_json_value(account)}}));
  EXPECT_EQ(**state->current_session->lock(), held);
  // The log must hold the causes from the outside in: that a new sign-in is needed, which file
  // could not be read, and that its protected data did not open.
  EXPECT_NE(log_text().find("Сохранённую сессию не удалось открыть, нужен новый вход: "
                            "Не удалось прочитать " +
                            data_file(kSessionFileName).string() +
                            ": Не удалось открыть защищённые данные"),
            std::string::npos)
      << log_text();

  // Logout: members empty, the three files gone; twice in a row is fine.
  ASSERT_TRUE(save_credentials_file(kCredentialsFileName, {"steve", kPassword}).ok());
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(launcher.call("logout"), Answer::null()) << round;
    expect_nothing_signed_in();
  }
}

TEST_F(SignIn, LogoutNeverReportsSuccessWhileTheSessionStaysOnDisk) {
  ASSERT_TRUE(launcher.call("login", login_args()).ok);
  // A session "file" that cannot be removed (a folder with content).
  ASSERT_TRUE(remove_data_file(kSessionFileName).ok());
  // A folder that is not empty cannot be removed as if it were a file, which makes the deletion
  // fail without changing permissions. The real file had to go first to free the path.
  launcher::testing::write_file(data_file(kSessionFileName) / "inside", "x");
  Answer answer = launcher.call("logout");
  EXPECT_FALSE(answer.ok);
  EXPECT_NE(answer.text.find(kSessionFileName), std::string::npos) << answer.text;
  // The members are emptied first; the files after the failed one stay for the next try.
  EXPECT_FALSE(launcher.state()->current_session->lock()->has_value());
  EXPECT_FALSE(launcher.state()->current_account->lock()->has_value());
  // The surviving credentials fix the order of deletion: the session file is tried before them,
  // and the first failure stops the rest.
  EXPECT_TRUE(std::filesystem::exists(data_file(kCredentialsFileName)));

  std::filesystem::remove_all(data_file(kSessionFileName));
  // Memory is already empty at this point, yet the remaining files must still go. Logout therefore
  // cannot return early just because no session is held.
  EXPECT_EQ(launcher.call("logout"), Answer::null());
  expect_nothing_signed_in();
}

}  // namespace
}  // namespace launcher::commands
