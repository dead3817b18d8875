#include "records/launch_request.h"

#include <gtest/gtest.h>

#include "records/record_cases.h"

namespace launcher {
namespace {

using namespace testing;  // the reader-case helpers
using E = JsonReadError;

constexpr const char* kSession = R"({"accessToken":"t","expiresAtUnix":1})";

std::string request(std::string_view login, std::string_view session = kSession,
                    std::string_view extra = "") {
  return std::string(R"({"profile":{"name":"Main"},"session":)") + std::string(session) +
         R"(,"login":)" + std::string(login) + R"(,"password":"","settings":{})" +
         std::string(extra) + "}";
}

TEST(LaunchRequest, ReadsObjectAndArrayForms) {
  LaunchRequest r = read_ok<LaunchRequest>(Input::Value, request(R"("")", kSession, R"(,"ui":1)"));
  EXPECT_EQ(r.profile.name, "Main");
  EXPECT_EQ(r.session.access_token, "t");
  EXPECT_EQ(r.login, "");
  EXPECT_EQ(r.password, "");
  EXPECT_EQ(r.settings.ram_mb, 4096u);
  EXPECT_EQ(r.settings.java_path, "javaw.exe");

  LaunchRequest a = read_ok<LaunchRequest>(
      Input::Value, R"([["Main",null,null,null,null,null,null,null,null,null,null,null,null],)"
                    R"(["t",null,1,null],"ann","pw",[]])");
  EXPECT_EQ(a.login, "ann");
  EXPECT_EQ(a.password, "pw");
  EXPECT_EQ(a.session.expires_at, 1);
}

TEST(LaunchRequest, RefusesBadMembers) {
  const std::string null_login = request("null");
  const std::string number_login = request("5");
  const std::string object_login = request("{}");
  // login sorts before session, so its error is the one reported.
  const std::string both_bad = request("5", R"("not a session")");
  const std::string profile_text =
      R"({"profile":"Main","session":{},"login":"","password":"","settings":{}})";
  const std::string empty_profile =
      R"({"profile":{},"session":{"accessToken":"t","expiresAtUnix":1},"login":"",)"
      R"("password":"","settings":{}})";
  const ErrorCase cases[] = {
      {null_login.c_str(), E::InvalidType},
      {number_login.c_str(), E::InvalidType},
      {object_login.c_str(), E::InvalidType},
      {both_bad.c_str(), E::InvalidType, "string"},
      {profile_text.c_str(), E::InvalidType, "ServerProfile"},
      {empty_profile.c_str(), E::MissingField, "name"},
      {R"({"session":{"accessToken":"t","expiresAtUnix":1},"login":"","password":""})",
       E::MissingField, "profile"},
      {R"({"profile":{"name":"M"},"session":{"accessToken":"t","expiresAtUnix":1},)"
       R"("login":"","settings":{}})",
       E::MissingField, "password"},
      {R"([{"name":"M"},{"accessToken":"t","expiresAtUnix":1},"a","b"])", E::InvalidLength,
       "LaunchRequest"},
      {R"([{"name":"M"},{"accessToken":"t","expiresAtUnix":1},"a","b",{},null])", E::InvalidLength},
      {R"("request")", E::InvalidType},
  };
  expect_errors<LaunchRequest>(Input::Value, cases);
}

}  // namespace
}  // namespace launcher
