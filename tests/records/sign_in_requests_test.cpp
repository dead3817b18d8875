#include "records/sign_in_requests.h"

#include <gtest/gtest.h>

#include "records/record_cases.h"

namespace launcher {
namespace {

using namespace testing;  // the reader-case helpers
using E = JsonReadError;

TEST(LoginRequest, ReadsObjectAndArrayForms) {
  EXPECT_EQ(
      read_ok<LoginRequest>(Input::Value, R"({"login":"ann","password":"pw","remember":false})"),
      (LoginRequest{"ann", "pw", false, std::nullopt}));
  EXPECT_EQ(
      read_ok<LoginRequest>(
          Input::Value, R"({"totpCode":"","remember":true,"password":"pw","login":"ann","ui":1})"),
      (LoginRequest{"ann", "pw", true, ""}));
  EXPECT_EQ(read_ok<LoginRequest>(Input::Value, R"(["ann","pw",true,null])"),
            (LoginRequest{"ann", "pw", true, std::nullopt}));
  EXPECT_EQ(read_ok<LoginRequest>(Input::Value, R"(["ann","pw",false,"123456"])"),
            (LoginRequest{"ann", "pw", false, "123456"}));
}

TEST(LoginRequest, ReportsTheFirstMissingFieldAndWrongKinds) {
  const ErrorCase cases[] = {
      {R"({})", E::MissingField, "login"},
      {R"({"login":"ann"})", E::MissingField, "password"},
      {R"({"login":"ann","password":"pw"})", E::MissingField, "remember"},
      {R"({"login":"ann","password":"pw","remember":"true"})", E::InvalidType},
      {R"({"login":"ann","password":"pw","remember":1})", E::InvalidType},
      {R"({"login":"ann","password":"pw","remember":null})", E::InvalidType},
      {R"({"login":null,"password":"pw","remember":true})", E::InvalidType},
      {R"({"login":"ann","password":"pw","remember":true,"totpCode":123456})", E::InvalidType},
      {R"(["ann","pw",true])", E::InvalidLength, "LoginRequest"},
      {R"(["ann","pw",true,null,null])", E::InvalidLength},
      {R"("ann")", E::InvalidType, "LoginRequest"},
  };
  expect_errors<LoginRequest>(Input::Value, cases);
}

TEST(RegisterRequest, ReadsInAnyOrderAndRefusesGaps) {
  const RegisterRequest ann{"ann", "a@b.c", "pw", "pw"};
  EXPECT_EQ(read_ok<RegisterRequest>(
                Input::Value,
                R"({"confirmPassword":"pw","password":"pw","email":"a@b.c","login":"ann","x":0})"),
            ann);
  EXPECT_EQ(read_ok<RegisterRequest>(Input::Value, R"(["ann","a@b.c","pw","pw"])"), ann);
  const ErrorCase cases[] = {
      {R"({"login":"ann","password":"pw","confirmPassword":"pw"})", E::MissingField, "email"},
      {R"({"login":"ann","email":null,"password":"pw","confirmPassword":"pw"})", E::InvalidType},
      {R"({"email":"a@b.c"})", E::MissingField, "login"},
      {R"({"login":"ann","email":"a@b.c","password":"pw"})", E::MissingField, "confirmPassword"},
      {R"(["ann","a@b.c","pw"])", E::InvalidLength, "RegisterRequest"},
      {R"(["ann","a@b.c","pw","pw","pw"])", E::InvalidLength},
  };
  expect_errors<RegisterRequest>(Input::Value, cases);
}

}  // namespace
}  // namespace launcher
