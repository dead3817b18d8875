#include "records/user_account.h"

#include <gtest/gtest.h>

#include "records/record_cases.h"

namespace launcher {
namespace {

using namespace testing;  // the reader-case helpers
using E = JsonReadError;

constexpr const char* kAllNullCompact =
    R"({"id":null,"uuid":null,"nickname":null,"email":null,"roleId":null,"roleName":null,)"
    R"("roleColor":null,"money":null,"donateRoles":null})";

TEST(UserAccount, EmptyObjectAndNullsReadAsAllNone) {
  for (Input input : {Input::Text, Input::Value}) {
    SCOPED_TRACE(input_name(input));
    EXPECT_EQ(read_ok<UserAccount>(input, "{}"), UserAccount{});
    EXPECT_EQ(read_ok<UserAccount>(input, kAllNullCompact), UserAccount{});
    EXPECT_EQ(read_ok<UserAccount>(input, "[null,null,null,null,null,null,null,null,null]"),
              UserAccount{});
  }
  EXPECT_EQ(to_json_compact(UserAccount{}), kAllNullCompact);
}

TEST(UserAccount, ReadsEveryFieldAndWritesItBack) {
  const char* text =
      R"({"id":-1,"uuid":"u","nickname":"Ann","email":"a@b.c","roleId":9223372036854775807,)"
      R"("roleName":"Admin","roleColor":"#fff","money":150,"avatar":"skipped",)"
      R"("donateRoles":["vip",3,{"b":1,"a":[true,null]},2.5]})";
  for (Input input : {Input::Text, Input::Value}) {
    SCOPED_TRACE(input_name(input));
    UserAccount account = read_ok<UserAccount>(input, text);
    EXPECT_EQ(account.id, -1);
    EXPECT_EQ(account.role_id, INT64_MAX);
    EXPECT_EQ(account.money, 150.0);
    ASSERT_TRUE(account.donate_roles.has_value());
    ASSERT_EQ(account.donate_roles->size(), 4u);
    EXPECT_TRUE((*account.donate_roles)[1].is_number_integer());
    EXPECT_EQ(to_json_compact(account),
              R"({"id":-1,"uuid":"u","nickname":"Ann","email":"a@b.c",)"
              R"("roleId":9223372036854775807,"roleName":"Admin","roleColor":"#fff",)"
              R"("money":150.0,"donateRoles":["vip",3,{"a":[true,null],"b":1},2.5]})");
  }
}

TEST(UserAccount, PrettyFileRoundTripsAndValueFormSortsKeys) {
  UserAccount account;
  account.id = 7;
  account.money = 0.1;
  account.donate_roles = std::vector<nlohmann::json>{nlohmann::json::object({{"x", 1}})};
  EXPECT_EQ(to_json_pretty(account),
            "{\n  \"id\": 7,\n  \"uuid\": null,\n  \"nickname\": null,\n  \"email\": null,\n"
            "  \"roleId\": null,\n  \"roleName\": null,\n  \"roleColor\": null,\n"
            "  \"money\": 0.1,\n  \"donateRoles\": [\n    {\n      \"x\": 1\n    }\n  ]\n}");
  EXPECT_EQ(read_ok<UserAccount>(Input::Text, to_json_pretty(account)), account);
  EXPECT_EQ(to_json_value(account).dump(),
            R"({"donateRoles":[{"x":1}],"email":null,"id":7,"money":0.1,"nickname":null,)"
            R"("roleColor":null,"roleId":null,"roleName":null,"uuid":null})");
}

TEST(UserAccount, RefusesWrongKindsAndRanges) {
  const ErrorCase cases[] = {
      {R"({"id":7.0})", E::InvalidType},
      {R"({"id":"7"})", E::InvalidType},
      {R"({"id":1e3})", E::InvalidType},
      {R"({"roleId":9223372036854775808})", E::InvalidValue},
      {R"({"money":"150"})", E::InvalidType},
      {R"({"money":true})", E::InvalidType},
      {R"({"nickname":5})", E::InvalidType},
      {R"({"donateRoles":"vip"})", E::InvalidType},
      {R"({"donateRoles":{"a":1}})", E::InvalidType},
      {"[null,null,null,null,null,null,null,null]", E::InvalidLength, "UserAccount"},
      {R"(42)", E::InvalidType, "UserAccount"},
  };
  expect_errors<UserAccount>(cases);
  const ErrorCase text_only[] = {
      {R"({"nickname":"a","nickname":"b"})", E::DuplicateField, "nickname"},
      {"[null,null,null,null,null,null,null,null,null,null]", E::TrailingCharacters},
  };
  expect_errors<UserAccount>(Input::Text, text_only);
  EXPECT_EQ(read_ok<UserAccount>(Input::Value, R"({"nickname":"a","nickname":"b"})").nickname, "b");
}

}  // namespace
}  // namespace launcher
