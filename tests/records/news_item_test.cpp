#include "records/news_item.h"

#include <gtest/gtest.h>

#include "records/record_cases.h"

namespace launcher {
namespace {

using namespace testing;  // the reader-case helpers
using E = JsonReadError;

TEST(NewsItem, ReadsObjectAndArrayFormsAndWritesAllSixKeys) {
  NewsItem bare = read_ok<NewsItem>(Input::Value, R"({"id":-3,"title":"Hi","extra":1})");
  EXPECT_EQ(bare, (NewsItem{-3, "Hi", std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_EQ(to_json_compact(bare),
            R"({"id":-3,"title":"Hi","summary":null,"content":null,"images":null,)"
            R"("createdAt":null})");

  NewsItem full = read_ok<NewsItem>(Input::Value, R"([1,"T","s","c",[],"yesterday, around noon"])");
  EXPECT_EQ(full.images, std::vector<std::string>{});
  EXPECT_EQ(to_json_compact(full), R"({"id":1,"title":"T","summary":"s","content":"c","images":[],)"
                                   R"("createdAt":"yesterday, around noon"})");
}

TEST(NewsItem, RefusesBadItems) {
  const ErrorCase cases[] = {
      {R"({})", E::MissingField, "`id`"},
      {R"({"id":1})", E::MissingField, "title"},
      {R"({"id":12.0,"title":"T"})", E::InvalidType},
      {R"({"id":"12","title":"T"})", E::InvalidType},
      {R"({"id":null,"title":"T"})", E::InvalidType},
      {R"({"id":9223372036854775808,"title":"T"})", E::InvalidValue},
      {R"({"id":1,"title":null})", E::InvalidType},
      {R"({"id":1,"title":"T","images":["a",2]})", E::InvalidType},
      {R"({"id":1,"title":"T","createdAt":20240101})", E::InvalidType},
      {R"([1,"T","s","c",null])", E::InvalidLength, "NewsItem"},
      {R"([1,"T","s","c",null,null,null])", E::InvalidLength},
  };
  expect_errors<NewsItem>(Input::Value, cases);
}

TEST(NewsList, OneBadItemFailsTheWholeList) {
  auto empty = read_news_list(nlohmann::json::array());
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());
  EXPECT_EQ(to_json_compact(*empty), "[]");

  auto two = read_news_list(
      nlohmann::json::parse(R"([{"id":1,"title":"a"},[2,"b",null,null,null,null]])"));
  ASSERT_TRUE(two.ok());
  EXPECT_EQ(to_json_compact(*two),
            R"([{"id":1,"title":"a","summary":null,"content":null,"images":null,)"
            R"("createdAt":null},{"id":2,"title":"b","summary":null,"content":null,)"
            R"("images":null,"createdAt":null}])");

  for (const char* bad : {R"([{"id":1,"title":"a"},{"id":12.0,"title":"b"}])",
                          R"([{"id":1,"title":"a"},"b"])", R"({"items":[]})"}) {
    SCOPED_TRACE(bad);
    auto list = read_news_list(nlohmann::json::parse(bad));
    ASSERT_FALSE(list.ok());
    EXPECT_EQ(list.error().code(), make_error_code(E::InvalidType));
  }
}

}  // namespace
}  // namespace launcher
