#include "records/account_session.h"

#include <gtest/gtest.h>

#include "records/record_cases.h"

namespace launcher {
namespace {

using namespace testing;  // the reader-case helpers
using E = JsonReadError;

TEST(AccountSession, ReadsObjectAndArrayFormsFromTextAndValue) {
  for (Input input : {Input::Text, Input::Value}) {
    SCOPED_TRACE(input_name(input));
    AccountSession minimal =
        read_ok<AccountSession>(input, R"({"accessToken":"t","expiresAtUnix":-1,"x":[1]})");
    EXPECT_EQ(minimal, (AccountSession{"t", std::nullopt, -1, std::nullopt}));

    AccountSession full =
        read_ok<AccountSession>(input, R"({"login":"ann","expiresAtUnix":9223372036854775807,)"
                                       R"("refreshToken":"r","accessToken":""})");
    EXPECT_EQ(full, (AccountSession{"", "r", INT64_MAX, "ann"}));

    EXPECT_EQ(read_ok<AccountSession>(input, R"(["t",null,5,null])"),
              (AccountSession{"t", std::nullopt, 5, std::nullopt}));
    EXPECT_EQ(read_ok<AccountSession>(input, R"(["t","r",5,"ann"])"),
              (AccountSession{"t", "r", 5, "ann"}));
  }
}

TEST(AccountSession, RefusesWrongKindsMissingFieldsAndBadLengths) {
  const ErrorCase cases[] = {
      {R"({"accessToken":"t","expiresAtUnix":"100"})", E::InvalidType},
      {R"({"accessToken":"t","expiresAtUnix":100.0})", E::InvalidType},
      {R"({"accessToken":"t","expiresAtUnix":1e3})", E::InvalidType},
      {R"({"accessToken":"t","expiresAtUnix":true})", E::InvalidType},
      {R"({"accessToken":"t","expiresAtUnix":null})", E::InvalidType},
      {R"({"accessToken":"t","expiresAtUnix":9223372036854775808})", E::InvalidValue},
      {R"({"accessToken":null,"expiresAtUnix":1})", E::InvalidType},
      {R"({"accessToken":"t","expiresAtUnix":1,"login":5})", E::InvalidType},
      {R"({"accessToken":"t","expiresAtUnix":1,"refreshToken":{}})", E::InvalidType},
      {R"({})", E::MissingField, "accessToken"},
      {R"({"refreshToken":"r"})", E::MissingField, "accessToken"},
      {R"({"accessToken":"t"})", E::MissingField, "expiresAtUnix"},
      {R"({"AccessToken":"t","expiresAtUnix":1})", E::MissingField, "accessToken"},
      {R"(["t",null,5])", E::InvalidLength, "AccountSession"},
      {R"("t")", E::InvalidType, "AccountSession"},
      {R"(null)", E::InvalidType},
  };
  expect_errors<AccountSession>(cases);
}

TEST(AccountSession, TextAndValueDifferOnRepeatsAndExtraElements) {
  const ErrorCase text_only[] = {
      {R"({"accessToken":"a","accessToken":"b","expiresAtUnix":1})", E::DuplicateField,
       "accessToken"},
      {R"(["t",null,5,null,"extra"])", E::TrailingCharacters},
      {R"({"accessToken":"t","expiresAtUnix":1} {})", E::TrailingCharacters},
  };
  expect_errors<AccountSession>(Input::Text, text_only);
  const ErrorCase value_only[] = {{R"(["t",null,5,null,"extra"])", E::InvalidLength}};
  expect_errors<AccountSession>(Input::Value, value_only);
  // A parsed value keeps the last of a repeated key.
  EXPECT_EQ(read_ok<AccountSession>(Input::Value,
                                    R"({"accessToken":"a","accessToken":"b","expiresAtUnix":1})")
                .access_token,
            "b");
}

TEST(AccountSession, WritesAllFourMembersInEachForm) {
  const AccountSession bare{"tok\"en", std::nullopt, -5, std::nullopt};
  EXPECT_EQ(to_json_pretty(bare),
            "{\n"
            "  \"accessToken\": \"tok\\\"en\",\n"
            "  \"refreshToken\": null,\n"
            "  \"expiresAtUnix\": -5,\n"
            "  \"login\": null\n"
            "}");
  const AccountSession full{"t", "r", 7, "ann"};
  EXPECT_EQ(to_json_compact(full),
            R"({"accessToken":"t","refreshToken":"r","expiresAtUnix":7,"login":"ann"})");
  EXPECT_EQ(to_json_value(full).dump(),
            R"({"accessToken":"t","expiresAtUnix":7,"login":"ann","refreshToken":"r"})");
  auto back = from_json_text<AccountSession>(to_json_pretty(full));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, full);
}

TEST(SignInResult, IsOneCompactLineOfSessionThenAccount) {
  SignInResult result;
  result.session = AccountSession{"t", std::nullopt, 1, "ann"};
  result.account.nickname = "Ann";
  result.account.money = 150;
  EXPECT_EQ(to_json_compact(result),
            R"({"session":{"accessToken":"t","refreshToken":null,"expiresAtUnix":1,"login":"ann"},)"
            R"("account":{"id":null,"uuid":null,"nickname":"Ann","email":null,"roleId":null,)"
            R"("roleName":null,"roleColor":null,"money":150.0,"donateRoles":null}})");
}

}  // namespace
}  // namespace launcher
