// Insert-or-replace for the context's maps, handing back the value it replaced.
#pragma once

#include <optional>
#include <utility>

namespace launcher::context::detail {

template <typename Map>
std::optional<typename Map::mapped_type> insert_replacing(Map& map, typename Map::key_type key,
                                                          typename Map::mapped_type value) {
  std::optional<typename Map::mapped_type> replaced;
  auto [it, inserted] = map.try_emplace(std::move(key));
  if (!inserted) replaced = std::move(it->second);
  it->second = std::move(value);
  return replaced;
}

}  // namespace launcher::context::detail
