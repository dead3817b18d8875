#include "records/presence_update.h"

#include <gtest/gtest.h>

#include "records/record_cases.h"

namespace launcher {
namespace {

using namespace testing;  // the reader-case helpers
using E = JsonReadError;

TEST(PresenceUpdate, EveryFieldIsOptional) {
  EXPECT_EQ(read_ok<PresenceUpdate>(Input::Value, "{}"), PresenceUpdate{});
  EXPECT_EQ(read_ok<PresenceUpdate>(Input::Value, R"({"details":null})"), PresenceUpdate{});
  EXPECT_EQ(read_ok<PresenceUpdate>(Input::Value, "[null,null,null,null,null,null,null]"),
            PresenceUpdate{});
  // Other spellings of a key name no field.
  EXPECT_EQ(read_ok<PresenceUpdate>(Input::Value, R"({"StartTimestamp":1,"start_timestamp":2})"),
            PresenceUpdate{});

  PresenceUpdate u = read_ok<PresenceUpdate>(
      Input::Value, R"({"state":"","startTimestamp":-1,"largeImageKey":"logo",)"
                    R"("smallImageText":"hi"})");
  EXPECT_EQ(u.state, "");
  EXPECT_EQ(u.details, std::nullopt);
  EXPECT_EQ(u.start_timestamp, -1);
  EXPECT_EQ(u.large_image_key, "logo");
  EXPECT_EQ(u.small_image_text, "hi");
  EXPECT_EQ(read_ok<PresenceUpdate>(Input::Value, R"({"startTimestamp":9223372036854775807})")
                .start_timestamp,
            INT64_MAX);
}

TEST(PresenceUpdate, RefusesBadValuesAndLengths) {
  const ErrorCase cases[] = {
      {R"({"startTimestamp":9223372036854775808})", E::InvalidValue},
      {R"({"startTimestamp":2.5})", E::InvalidType},
      {R"({"startTimestamp":1e3})", E::InvalidType},
      {R"({"startTimestamp":1000.0})", E::InvalidType},
      {R"({"startTimestamp":"1000"})", E::InvalidType},
      {R"({"details":5})", E::InvalidType},
      {R"({"state":false})", E::InvalidType},
      {"[null,null,null,null,null,null]", E::InvalidLength, "PresenceUpdate"},
      {"[null,null,null,null,null,null,null,null]", E::InvalidLength},
      {R"("details")", E::InvalidType},
  };
  expect_errors<PresenceUpdate>(Input::Value, cases);
}

}  // namespace
}  // namespace launcher
