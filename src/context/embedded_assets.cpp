#include "context/embedded_assets.h"

#include <algorithm>

namespace launcher::context {

const EmbeddedAsset* EmbeddedAssets::find(std::string_view path) const {
  auto it = std::lower_bound(assets.begin(), assets.end(), path,
                             [](const EmbeddedAsset& a, std::string_view p) { return a.path < p; });
  return it != assets.end() && it->path == path ? &*it : nullptr;
}

EmbeddedAssets embedded_assets() {
  auto hashes = detail::generated_csp_hashes();
  return {detail::generated_assets(), {hashes.begin(), hashes.end()}, {}};
}

}  // namespace launcher::context
