// One entry of the news feed, read from the news service and sent on to the front end.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "records/record.h"

namespace launcher {

struct NewsItem {
  std::int64_t id = 0;
  std::string title;
  std::optional<std::string> summary;
  std::optional<std::string> content;
  std::optional<std::vector<std::string>> images;
  // Kept as the text it was; not parsed.
  std::optional<std::string> created_at;

  bool operator==(const NewsItem&) const = default;
};
LAUNCHER_RECORD(NewsItem);

// The news service's reply, a JSON array of items; one bad item fails the whole list.
Result<std::vector<NewsItem>> read_news_list(const nlohmann::json& value);

}  // namespace launcher
