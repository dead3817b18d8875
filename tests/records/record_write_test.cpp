// The writers shared by every record: layout, strings, numbers, value form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "records/record.h"

namespace launcher {
namespace {

struct Inner {
  std::string Zeta;
  std::optional<double> alpha;
};
LAUNCHER_RECORD(Inner);
LAUNCHER_RECORD(Inner) {
  static const RecordSpec spec =
      record<Inner>("Inner", field("Zeta", &Inner::Zeta), field("alpha", &Inner::alpha));
  return spec;
}

struct Outer {
  std::int64_t delta = 0;
  std::vector<Inner> inners;
  std::vector<std::string> empty;
  nlohmann::json any;
  std::optional<Inner> maybe;
};
LAUNCHER_RECORD(Outer);
LAUNCHER_RECORD(Outer) {
  static const RecordSpec spec = record<Outer>(
      "Outer", field("delta", &Outer::delta), field("inners", &Outer::inners),
      field("empty", &Outer::empty), field("any", &Outer::any), field("maybe", &Outer::maybe));
  return spec;
}

Outer sample() {
  Outer o;
  o.delta = -5;
  o.inners = {{"z", 150.0}, {"y", std::nullopt}};
  o.any = nlohmann::json::parse(R"({"b":[1,{}],"a":{"c":[]},"n":null})");
  return o;
}

TEST(RecordWriteTest, PrettyLayout) {
  EXPECT_EQ(to_json_pretty(sample()),
            "{\n"
            "  \"delta\": -5,\n"
            "  \"inners\": [\n"
            "    {\n"
            "      \"Zeta\": \"z\",\n"
            "      \"alpha\": 150.0\n"
            "    },\n"
            "    {\n"
            "      \"Zeta\": \"y\",\n"
            "      \"alpha\": null\n"
            "    }\n"
            "  ],\n"
            "  \"empty\": [],\n"
            "  \"any\": {\n"
            "    \"a\": {\n"
            "      \"c\": []\n"
            "    },\n"
            "    \"b\": [\n"
            "      1,\n"
            "      {}\n"
            "    ],\n"
            "    \"n\": null\n"
            "  },\n"
            "  \"maybe\": null\n"
            "}");
}

TEST(RecordWriteTest, CompactAndValueForms) {
  EXPECT_EQ(to_json_compact(sample()),
            R"({"delta":-5,"inners":[{"Zeta":"z","alpha":150.0},{"Zeta":"y","alpha":null}],)"
            R"("empty":[],"any":{"a":{"c":[]},"b":[1,{}],"n":null},"maybe":null})");
  // A value keeps its keys in byte order: upper case before lower case.
  const nlohmann::json value = to_json_value(sample());
  EXPECT_EQ(value.dump(),
            R"({"any":{"a":{"c":[]},"b":[1,{}],"n":null},"delta":-5,"empty":[],)"
            R"("inners":[{"Zeta":"z","alpha":150.0},{"Zeta":"y","alpha":null}],"maybe":null})");
  EXPECT_TRUE(value["delta"].is_number_integer());
  auto back = from_json_value<Outer>(value);
  ASSERT_TRUE(back.ok()) << back.error().message();
  EXPECT_EQ(to_json_compact(*back), to_json_compact(sample()));
}

TEST(RecordWriteTest, StringEscapes) {
  const std::string text = std::string("q\" b\\ \b\f\n\r\t \x01\x1f") + '\0' + "\x7f / é 😀";
  EXPECT_EQ(to_json_compact(text),
            "\"q\\\" b\\\\ \\b\\f\\n\\r\\t \\u0001\\u001f\\u0000\x7f / é 😀\"");
  auto back = from_json_text<std::string>(to_json_compact(text));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, text);
}

TEST(RecordWriteTest, InvalidUtf8IsReplacedNotFatal) {
  const std::string bad = "a\xC3\x28z\xFF";
  EXPECT_EQ(to_json_compact(bad), "\"a\xEF\xBF\xBD(z\xEF\xBF\xBD\"");
  nlohmann::json any = {{"k\xFF", bad}};
  EXPECT_EQ(to_json_compact(any), "{\"k\xEF\xBF\xBD\":\"a\xEF\xBF\xBD(z\xEF\xBF\xBD\"}");
  const nlohmann::json value = to_json_value(bad);
  EXPECT_EQ(value.dump(), "\"a\xEF\xBF\xBD(z\xEF\xBF\xBD\"");
  // Past a long valid start, and after an escape already written.
  EXPECT_EQ(to_json_compact(std::string("0123456789abcdef\n\xFF")),
            "\"0123456789abcdef\\n\xEF\xBF\xBD\"");
  // Two-byte letters pass; an overlong pair and a lone lead byte at the end do not.
  EXPECT_EQ(to_json_compact(std::string("й\xC2\x80\xC1\x81й\xD0")),
            "\"й\xC2\x80\xEF\xBF\xBD\xEF\xBF\xBDй\xEF\xBF\xBD\"");
}

TEST(RecordWriteTest, FloatsShortestWithFractionOrExponent) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {150.0, "150.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {123.456, "123.456"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1.5e16, "1.5e16"},
      {1e21, "1e21"},
      {0.0001, "0.0001"},
      {0.00001, "0.00001"},
      {1e-6, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
      {4294967296.0, "4294967296.0"},
      {std::nan(""), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_json_compact(c.value), c.text) << c.value;
  }
}

TEST(RecordWriteTest, FloatsReadBackToTheSameBits) {
  std::mt19937_64 random(12345);
  for (int i = 0; i < 20000; ++i) {
    std::uint64_t bits = random();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value)) continue;
    const std::string text = to_json_compact(value);
    ASSERT_TRUE(text.find_first_of(".e") != std::string::npos) << text;
    auto back = from_json_text<double>(text);
    ASSERT_TRUE(back.ok()) << text;
    std::uint64_t back_bits;
    std::memcpy(&back_bits, &*back, sizeof back_bits);
    ASSERT_EQ(back_bits, bits) << text;
  }
}

TEST(RecordWriteTest, IntegersAndBooleans) {
  EXPECT_EQ(to_json_compact(std::uint8_t{200}), "200");
  EXPECT_EQ(to_json_compact(std::uint64_t{UINT64_MAX}), "18446744073709551615");
  EXPECT_EQ(to_json_compact(std::int64_t{INT64_MIN}), "-9223372036854775808");
  EXPECT_EQ(to_json_compact(true), "true");
  EXPECT_EQ(to_json_pretty(std::vector<std::string>{}), "[]");
}

}  // namespace
}  // namespace launcher
