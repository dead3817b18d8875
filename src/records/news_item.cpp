#include "records/news_item.h"

namespace launcher {

LAUNCHER_RECORD(NewsItem) {
  static const RecordSpec spec = record<NewsItem>(
      "NewsItem", field("id", &NewsItem::id), field("title", &NewsItem::title),
      field("summary", &NewsItem::summary), field("content", &NewsItem::content),
      field("images", &NewsItem::images), field("createdAt", &NewsItem::created_at));
  return spec;
}

Result<std::vector<NewsItem>> read_news_list(const nlohmann::json& value) {
  return from_json_value<std::vector<NewsItem>>(value);
}

}  // namespace launcher
