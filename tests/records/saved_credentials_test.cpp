#include "records/saved_credentials.h"

#include <gtest/gtest.h>

#include "records/record_cases.h"

namespace launcher {
namespace {

using namespace testing;  // the reader-case helpers
using E = JsonReadError;

TEST(SavedCredentials, ReadsBothOrdersAndTheArrayForm) {
  const SavedCredentials ann{"ann", "pw"};
  EXPECT_EQ(read_ok<SavedCredentials>(Input::Text, R"({"login":"ann","password":"pw"})"), ann);
  EXPECT_EQ(read_ok<SavedCredentials>(Input::Text, R"({"password":"pw","x":1,"login":"ann"})"),
            ann);
  EXPECT_EQ(read_ok<SavedCredentials>(Input::Text, R"(["ann","pw"])"), ann);
  EXPECT_EQ(read_ok<SavedCredentials>(Input::Text, R"({"login":"","password":""})"),
            (SavedCredentials{"", ""}));
}

TEST(SavedCredentials, RefusesMissingNullAndWrongKinds) {
  const ErrorCase cases[] = {
      {R"({"login":"ann"})", E::MissingField, "password"},
      {R"({"password":"pw"})", E::MissingField, "login"},
      {R"({})", E::MissingField, "login"},
      {R"({"login":5,"password":"pw"})", E::InvalidType},
      {R"({"login":null,"password":"pw"})", E::InvalidType},
      {R"({"login":"ann","password":null})", E::InvalidType},
      {R"({"login":"a","login":"b","password":"pw"})", E::DuplicateField, "login"},
      {R"(["ann"])", E::InvalidLength, "SavedCredentials"},
      {R"(["ann","pw","more"])", E::TrailingCharacters},
  };
  expect_errors<SavedCredentials>(Input::Text, cases);
}

TEST(SavedCredentials, PrettyTextRoundTripsByteForByte) {
  const SavedCredentials spaced{"  ann ", " p\u00e4ss\tword "};
  const std::string text = to_json_pretty(spaced);
  EXPECT_EQ(text, "{\n  \"login\": \"  ann \",\n  \"password\": \" p\u00e4ss\\tword \"\n}");
  EXPECT_EQ(read_ok<SavedCredentials>(Input::Text, text), spaced);
}

}  // namespace
}  // namespace launcher
