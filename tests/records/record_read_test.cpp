// The reading rules shared by every record, over both inputs (text and parsed value).
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/record.h"

namespace launcher {
namespace {

// A record with one field of each kind and each default rule.
struct Probe {
  std::string name;
  std::optional<std::string> server_name;
  std::uint32_t count = 0;
  bool flag = false;
  double ratio = 0;
  std::int64_t delta = 0;
  std::uint8_t small = 0;
  std::uint64_t big = 0;
  std::int32_t offset = 0;
  nlohmann::json extra;
  std::vector<std::string> tags;
};
LAUNCHER_RECORD(Probe);

LAUNCHER_RECORD(Probe) {
  static const RecordSpec spec = record<Probe>(
      "Probe", field("name", &Probe::name),
      field("serverName", &Probe::server_name).alias("server_name"),
      field("count", &Probe::count).default_value(7), field("flag", &Probe::flag).defaulted(),
      field("ratio", &Probe::ratio).default_value(0.5), field("delta", &Probe::delta).defaulted(),
      field("small", &Probe::small).defaulted(), field("big", &Probe::big).defaulted(),
      field("offset", &Probe::offset).defaulted(), field("extra", &Probe::extra).defaulted(),
      field("tags", &Probe::tags).defaulted());
  return spec;
}

std::optional<JsonReadError> text_error(std::string_view text, std::string* message = nullptr) {
  auto r = from_json_text<Probe>(text);
  if (r.ok()) return std::nullopt;
  if (message) *message = r.error().message();
  EXPECT_EQ(r.error().code().category(), json_read_category());
  return static_cast<JsonReadError>(r.error().code().value());
}

std::optional<JsonReadError> value_error(const nlohmann::json& value,
                                         std::string* message = nullptr) {
  auto r = from_json_value<Probe>(value);
  if (r.ok()) return std::nullopt;
  if (message) *message = r.error().message();
  return static_cast<JsonReadError>(r.error().code().value());
}

struct ErrorCase {
  std::string text;
  JsonReadError in_text;
  // The kind for the same document parsed into a value first; nullopt when it reads there,
  // or when the text does not parse as a value at all.
  std::optional<JsonReadError> in_value;
  const char* message;  // a part of the text error's message
};

using E = JsonReadError;

TEST(RecordReadTest, EachErrorKindInBothInputs) {
  const std::vector<ErrorCase> cases = {
      {"", E::EndOfInput, {}, "end of input"},
      {"  \n ", E::EndOfInput, {}, "end of input"},
      {R"({"name":"a")", E::EndOfInput, {}, "end of input"},
      {R"({"name":"a)", E::EndOfInput, {}, "end of input"},
      {R"({"name" "a"})", E::Syntax, {}, "expected `:`"},
      {R"({"name":"a" "count":1})", E::Syntax, {}, "expected `,` or `}`"},
      {R"({"name":"a",})", E::Syntax, {}, "trailing comma"},
      {R"({name:"a"})", E::Syntax, {}, "key"},
      {R"({"name":"a\q"})", E::Syntax, {}, "invalid escape"},
      {R"({"name":"\ud800"})", E::Syntax, {}, "surrogate"},
      {"{\"name\":\"a\x01\"}", E::Syntax, {}, "control character"},
      {"{\"name\":\"\xC3\x28\"}", E::Syntax, {}, "UTF-8"},
      {R"({"name":"a","count":01})", E::Syntax, {}, ""},
      {R"({"name":"a","count":1.})", E::Syntax, {}, "invalid number"},
      {R"({"name":"a","flag":tru})", E::Syntax, {}, ""},
      {R"({"name":"a","ratio":1e400})", E::Syntax, {}, "out of range"},
      // An integer spelling beyond a double's range is refused like 1e400, never read as 0.
      {R"({"name":"a","ratio":)" + std::string(309, '9') + "}", E::Syntax, {}, "out of range"},
      {R"({"name":"a","ratio":-)" + std::string(400, '1') + "}", E::Syntax, {}, "out of range"},
      {R"({"name":"a","count":)" + std::string(400, '1') + "}", E::Syntax, {}, "out of range"},
      {R"({"name":"a","extra":[)" + std::string(309, '9') + "]}", E::Syntax, {}, "out of range"},
      {"\xEF\xBB\xBF{\"name\":\"a\"}", E::Syntax, {}, "line 1 column 1"},
      {"\f{\"name\":\"a\"}", E::Syntax, {}, "expected a value"},
      {"{\"name\":\"a\"}\v", E::TrailingCharacters, {}, "trailing"},
      {R"({"name":"a"} x)", E::TrailingCharacters, {}, "line 1 column 14"},
      {R"({"name":"a"}{})", E::TrailingCharacters, {}, "trailing"},
      {R"("Probe")", E::InvalidType, E::InvalidType, "string \"Probe\", expected Probe"},
      {"null", E::InvalidType, E::InvalidType, "invalid type: null"},
      {"12", E::InvalidType, E::InvalidType, "integer 12"},
      {R"({"name":1})", E::InvalidType, E::InvalidType, "expected a string"},
      {R"({"name":null})", E::InvalidType, E::InvalidType, "null, expected a string"},
      {R"({"name":"a","serverName":5})", E::InvalidType, E::InvalidType, ""},
      {R"({"name":"a","count":4096.0})", E::InvalidType, E::InvalidType, "number 4096.0"},
      {R"({"name":"a","count":1e3})", E::InvalidType, E::InvalidType, "number 1e3"},
      {R"({"name":"a","count":"8192"})", E::InvalidType, E::InvalidType, "string \"8192\""},
      {R"({"name":"a","count":null})", E::InvalidType, E::InvalidType, "null"},
      {R"({"name":"a","flag":1})", E::InvalidType, E::InvalidType, "expected a boolean"},
      {R"({"name":"a","flag":"true"})", E::InvalidType, E::InvalidType, ""},
      {R"({"name":"a","ratio":"1.5"})", E::InvalidType, E::InvalidType, "expected a number"},
      {R"({"name":"a","tags":"x"})", E::InvalidType, E::InvalidType, "expected a list"},
      {R"({"name":"a","tags":[1]})", E::InvalidType, E::InvalidType, ""},
      {R"({"name":"a","count":-1})", E::InvalidValue, E::InvalidValue,
       "invalid value: integer -1, expected an unsigned 32-bit integer"},
      {R"({"name":"a","count":4294967296})", E::InvalidValue, E::InvalidValue, ""},
      {R"({"name":"a","small":256})", E::InvalidValue, E::InvalidValue, "8-bit"},
      {R"({"name":"a","offset":2147483648})", E::InvalidValue, E::InvalidValue, "signed 32"},
      {R"({"name":"a","offset":-2147483649})", E::InvalidValue, E::InvalidValue, ""},
      {R"({"name":"a","delta":9223372036854775808})", E::InvalidValue, E::InvalidValue, ""},
      // Typed by spelling in text; the parsed value already holds a float.
      {R"({"name":"a","big":18446744073709551616})", E::InvalidValue, E::InvalidType, ""},
      {R"({"name":"a","serverName":"x","server_name":"y"})", E::DuplicateField, E::DuplicateField,
       "duplicate field `serverName`"},
      {R"({"server_name":"y","name":"a","serverName":"x"})", E::DuplicateField, E::DuplicateField,
       "duplicate field `serverName`"},
      {"{}", E::MissingField, E::MissingField, "missing field `name`"},
      {R"({"count":1})", E::MissingField, E::MissingField, "missing field `name`"},
      {"[]", E::InvalidLength, E::InvalidLength, "invalid length 0, expected Probe with 11"},
      // An optional field without a default needs its position.
      {R"(["a"])", E::InvalidLength, E::InvalidLength, "invalid length 1"},
      {R"(["a",null,1,true,0.5,0,0,0,0,null,[],"more"])", E::TrailingCharacters, E::InvalidLength,
       "trailing characters at line 1 column 38"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string message;
    EXPECT_EQ(text_error(c.text, &message), c.in_text);
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    if (c.in_value) {
      const auto value = nlohmann::json::parse(c.text);
      EXPECT_EQ(value_error(value), c.in_value);
    }
  }
}

TEST(RecordReadTest, TextErrorsNameLineAndColumn) {
  std::string message;
  EXPECT_EQ(text_error("{\n  \"name\": \"a\",\n  \"name\": \"b\"\n}", &message), E::DuplicateField);
  EXPECT_EQ(message, "duplicate field `name` at line 3 column 3");
  EXPECT_EQ(text_error("{\n  \"name\": \"a\",\n  \"count\": -1\n}", &message), E::InvalidValue);
  EXPECT_EQ(message,
            "invalid value: integer -1, expected an unsigned 32-bit integer at line 3 column 12");
  // Columns count characters, not bytes.
  EXPECT_EQ(text_error("{\"name\": \"жжж\", \"flag\": 1}", &message), E::InvalidType);
  EXPECT_EQ(message, "invalid type: integer 1, expected a boolean at line 1 column 25");
  EXPECT_EQ(text_error("{\"count\": 1\n}", &message), E::MissingField);
  EXPECT_EQ(message, "missing field `name` at line 2 column 1");
  EXPECT_EQ(text_error("{\"name\": \"a\"", &message), E::EndOfInput);
  EXPECT_NE(message.find("line 1 column 13"), std::string::npos) << message;
}

TEST(RecordReadTest, ValueErrorsHaveNoPosition) {
  std::string message;
  EXPECT_EQ(value_error(nlohmann::json{{"name", "a"}, {"count", -1}}, &message), E::InvalidValue);
  EXPECT_EQ(message, "invalid value: integer -1, expected an unsigned 32-bit integer");
}

TEST(RecordReadTest, RepeatedKeyFailsInTextButKeepsTheLastInAValue) {
  const std::string text = R"({"name":"first","count":1,"name":"last"})";
  EXPECT_EQ(text_error(text), E::DuplicateField);
  auto value = from_json_value<Probe>(nlohmann::json::parse(text));
  ASSERT_TRUE(value.ok()) << value.error().message();
  EXPECT_EQ(value->name, "last");
  // The field filled twice is refused at its second key, before its value is read.
  std::string message;
  EXPECT_EQ(text_error(R"({"name":"a","name":})", &message), E::DuplicateField);
  // A repeated key that names no field is no error.
  EXPECT_EQ(text_error(R"({"name":"a","x":1,"x":2})"), std::nullopt);
}

TEST(RecordReadTest, ObjectFormFillsDefaultsAndSkipsUnknownKeys) {
  for (const std::string text : {
           R"({"name":"a"})",
           " \t\r\n{\"name\":\"a\"} \n",
           R"({"unknown":{"deep":[1,2.5,{"x":null}],"s":"\u00e9"},"name":"a","Count":9})",
           R"({"n\u0061me":"a"})",
       }) {
    SCOPED_TRACE(text);
    auto p = from_json_text<Probe>(text);
    ASSERT_TRUE(p.ok()) << p.error().message();
    EXPECT_EQ(p->name, "a");
    EXPECT_EQ(p->server_name, std::nullopt);
    EXPECT_EQ(p->count, 7u);
    EXPECT_FALSE(p->flag);
    EXPECT_EQ(p->ratio, 0.5);
    EXPECT_TRUE(p->extra.is_null());
    EXPECT_TRUE(p->tags.empty());
  }
}

TEST(RecordReadTest, KindsReadTheirRanges) {
  auto p = from_json_text<Probe>(R"({"name":"\ud83d\ude00 \"q\" \/","server_name":"srv",
      "count":4294967295,"flag":true,"ratio":3,"delta":-9223372036854775808,"small":255,
      "big":18446744073709551615,"offset":-2147483648,"tags":["x","y"],"serverName2":0})");
  ASSERT_TRUE(p.ok()) << p.error().message();
  EXPECT_EQ(p->name, "\xF0\x9F\x98\x80 \"q\" /");
  EXPECT_EQ(p->server_name, "srv");
  EXPECT_EQ(p->count, 4294967295u);
  EXPECT_TRUE(p->flag);
  EXPECT_EQ(p->ratio, 3.0);
  EXPECT_EQ(p->delta, INT64_MIN);
  EXPECT_EQ(p->small, 255);
  EXPECT_EQ(p->big, UINT64_MAX);
  EXPECT_EQ(p->offset, INT32_MIN);
  EXPECT_EQ(p->tags, (std::vector<std::string>{"x", "y"}));

  auto tiny = from_json_text<Probe>(R"({"name":"a","ratio":1e-400,"count":-0})");
  ASSERT_TRUE(tiny.ok()) << tiny.error().message();
  EXPECT_EQ(tiny->ratio, 0.0);
  EXPECT_EQ(tiny->count, 0u);
}

TEST(RecordReadTest, AnyValueKeepsWhatWasReadAndTheLastOfARepeatedKey) {
  auto p = from_json_text<Probe>(
      R"({"name":"a","extra":{"b":1,"a":[1,-2,2.5,"x",true,null,{}],"b":2,"big":1e999999999999999999999}})");
  ASSERT_FALSE(p.ok());  // a number out of range is malformed even in an any value
  p = from_json_text<Probe>(
      R"({"name":"a","extra":{"b":1,"a":[1,-2,2.5,"x",true,null,{}],"b":2,"u":18446744073709551616}})");
  ASSERT_TRUE(p.ok()) << p.error().message();
  EXPECT_EQ(p->extra["b"], 2);
  EXPECT_EQ(p->extra["a"], nlohmann::json::parse(R"([1,-2,2.5,"x",true,null,{}])"));
  EXPECT_TRUE(p->extra["a"][0].is_number_unsigned());
  EXPECT_TRUE(p->extra["a"][2].is_number_float());
  EXPECT_TRUE(p->extra["u"].is_number_float());
}

TEST(RecordReadTest, ArrayFormFillsTrailingDefaults) {
  for (const std::string text : {R"(["a",null])", R"(["a", "srv", 7])"}) {
    SCOPED_TRACE(text);
    auto t = from_json_text<Probe>(text);
    ASSERT_TRUE(t.ok()) << t.error().message();
    auto v = from_json_value<Probe>(nlohmann::json::parse(text));
    ASSERT_TRUE(v.ok()) << v.error().message();
    EXPECT_EQ(t->name, "a");
    EXPECT_EQ(t->count, 7u);
    EXPECT_EQ(t->ratio, 0.5);
    EXPECT_EQ(v->count, 7u);
    EXPECT_EQ(v->server_name, t->server_name);
  }
  auto full = from_json_text<Probe>(R"(["a",null,1,true,0.25,-3,4,5,-6,{"k":[]},["t"]])");
  ASSERT_TRUE(full.ok()) << full.error().message();
  EXPECT_EQ(full->count, 1u);
  EXPECT_EQ(full->ratio, 0.25);
  EXPECT_EQ(full->offset, -6);
  EXPECT_EQ(full->tags, std::vector<std::string>{"t"});
}

// `levels` nested arrays as the value of `key`: the record's own object counts as one more.
std::string nested(const char* key, int levels) {
  return std::string("{\"name\":\"a\",\"") + key + "\":" + std::string(levels, '[') +
         std::string(levels, ']') + "}";
}

TEST(RecordReadTest, NestingBudgetAllows127OpenLevelsInBothInputs) {
  for (const char* key : {"extra", "skipped"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(text_error(nested(key, 126)), std::nullopt);
    EXPECT_EQ(text_error(nested(key, 127)), E::RecursionLimit);
    EXPECT_EQ(value_error(nlohmann::json::parse(nested(key, 126))), std::nullopt);
    EXPECT_EQ(value_error(nlohmann::json::parse(nested(key, 127))), E::RecursionLimit);
  }
  // Hostile depth fails cleanly instead of exhausting the stack.
  const std::string deep = nested("extra", 200000);
  EXPECT_EQ(text_error(deep), E::RecursionLimit);
  EXPECT_EQ(value_error(nlohmann::json::parse(deep)), E::RecursionLimit);
  // Without a record around it, a value may open 127 levels itself.
  const std::string levels127 = std::string(127, '[') + std::string(127, ']');
  EXPECT_TRUE(from_json_text<nlohmann::json>(levels127).ok());
  EXPECT_FALSE(from_json_text<nlohmann::json>("[" + levels127 + "]").ok());
}

TEST(RecordReadTest, ListsAndOptionalsReadAtTopLevel) {
  auto list = from_json_text<std::vector<Probe>>(R"([{"name":"a"},["b",null]])");
  ASSERT_TRUE(list.ok()) << list.error().message();
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[1].name, "b");
  // One bad element fails the whole list.
  EXPECT_FALSE(
      from_json_value<std::vector<Probe>>(nlohmann::json::parse(R"([{"name":"a"},{}])")).ok());
  auto none = from_json_text<std::optional<Probe>>("null");
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());
}

}  // namespace
}  // namespace launcher
