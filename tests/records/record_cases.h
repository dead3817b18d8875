// Table helpers for record reader tests: read a JSON text as text or as a parsed value,
// and check an error's kind and the word it names.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

#include "records/record.h"

namespace launcher::testing {

enum class Input { Text, Value };

inline const char* input_name(Input input) {
  return input == Input::Text ? "text" : "value";
}

template <typename T>
Result<T> read_as(Input input, std::string_view json) {
  if (input == Input::Text) return from_json_text<T>(json);
  return from_json_value<T>(nlohmann::json::parse(json));
}

struct ErrorCase {
  const char* json;
  JsonReadError kind;
  // A text the error message must contain (a key, a record name); empty for none.
  const char* mention = "";
};

template <typename T>
void expect_errors(Input input, std::span<const ErrorCase> cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(input_name(input)) + ": " + c.json);
    auto result = read_as<T>(input, c.json);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code(), make_error_code(c.kind)) << result.error().full_text();
    EXPECT_NE(result.error().full_text().find(c.mention), std::string::npos)
        << result.error().full_text();
  }
}

template <typename T>
void expect_errors(std::span<const ErrorCase> cases) {
  expect_errors<T>(Input::Text, cases);
  expect_errors<T>(Input::Value, cases);
}

template <typename T>
T read_ok(Input input, std::string_view json) {
  auto result = read_as<T>(input, json);
  EXPECT_TRUE(result.ok()) << input_name(input) << ": " << json << ": "
                           << (result.ok() ? "" : result.error().full_text());
  return result.ok() ? std::move(*result) : T{};
}

}  // namespace launcher::testing
