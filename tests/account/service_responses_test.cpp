#include "account/service_responses.h"

#include <gtest/gtest.h>

namespace launcher::account {
namespace {

using nlohmann::json;

TEST(ResponseErrorMessage, PicksTheFirstPlaceHoldingText) {
  struct Case {
    const char* body;
    const char* want;
  };
  const Case cases[] = {
      {R"({"detail":{"message":"from detail","code":"x"},"message":"top"})", "from detail"},
      {R"({"detail":"plain detail","message":"top"})", "plain detail"},
      {R"({"detail":{"code":"x"},"message":"top"})", "top"},
      {R"({"message":"","error":"e"})", ""},
      {R"({"message":5,"error":"the error"})", "the error"},
      {R"({"error":null,"errors":{"b":[1,"from b"],"a":[]}})", "from b"},
      {R"({"errors":{"a":{"x":"y"},"b":"text b","c":["c"]}})", "text b"},
      {R"({"errors":{"a":[1,2]}})", "fallback"},
      {R"({"errors":{}})", "fallback"},
      {R"({"detail":["not text"],"message":true})", "fallback"},
      {R"(["message","x"])", "fallback"},
      {R"("message")", "fallback"},
      {"null", "fallback"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(response_error_message(json::parse(c.body), "fallback"), c.want) << c.body;
}

TEST(TwoFactorRequired, CodeOrMarkerAnywhere) {
  struct Case {
    const char* body;
    bool want;
  };
  const Case cases[] = {
      {R"({"detail":{"code":"TOTP_Required"}})", true},
      {R"({"detail":{"code":"otp_needed"}})", false},
      // A trailing space fails the code test; the marker test still sees "totp".
      {R"({"detail":{"code":"totp_required "}})", true},
      {R"({"detail":"Enter your 2FA code"})", true},
      {R"({"TWO-FACTOR":1})", true},
      {R"({"message":"Wrong One-Time Code"})", true},
      {R"({"message":"Invalid password"})", false},
      {R"(["totp"])", true},
      {R"("nothing here")", false},
      {"null", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(is_two_factor_required(json::parse(c.body)), c.want) << c.body;
}

TEST(TwoFactorRequired, InvalidUtf8InABodyIsNoFailure) {
  json body = {{"message", std::string("bad \xff byte")}};
  EXPECT_FALSE(is_two_factor_required(body));
  body["detail"] = std::string("totp \xfe");
  EXPECT_TRUE(is_two_factor_required(body));
}

}  // namespace
}  // namespace launcher::account
