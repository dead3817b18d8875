// The nesting budget of JSON values built elsewhere (a parser without a limit of its own),
// checked with a stack of its own so that no depth can overflow the thread's.
#pragma once

#include <utility>
#include <vector>

namespace launcher {

// At most this many objects and arrays may be open at once in anything the launcher walks.
inline constexpr int kJsonMaxOpenLevels = 127;

// True when `value`, entered with `open` levels already open around it, keeps within
// `max_open` open levels. `Json` is a JSON value type with is_structured() and iteration
// over its children (nlohmann::json).
template <typename Json>
bool json_nesting_within(const Json& value, int open = 0, int max_open = kJsonMaxOpenLevels) {
  if (!value.is_structured()) return true;
  std::vector<std::pair<const Json*, int>> pending{{&value, open + 1}};
  while (!pending.empty()) {
    auto [node, level] = pending.back();
    pending.pop_back();
    if (level > max_open) return false;
    for (const auto& child : *node)
      if (child.is_structured()) pending.emplace_back(&child, level + 1);
  }
  return true;
}

}  // namespace launcher
