// The asset protocol: answers a page's request for an embedded file, with the
// content-security-policy header that goes with it.
#pragma once

#include <string>
#include <string_view>

#include "desktop/config.h"

namespace launcher::desktop {

// Our own URL scheme; pages live at kAppOrigin + "/" + path.
inline constexpr std::string_view kAppScheme = "app";
inline constexpr std::string_view kAppOrigin = "app://localhost";

struct AssetResponse {
  int status = 404;
  std::string_view mime_type;
  std::string_view body;  // static storage of the asset table
  std::string content_security_policy;
};

// The asset path of a request path: query and fragment dropped, percent escapes
// decoded, leading "/" removed; the root means "index.html".
std::string asset_path_of(std::string_view request_path);

// The policy for one page: only our own origin, plus the table's hashes for inline
// scripts and styles; pictures may also come from https (news and server images).
std::string content_security_policy(const std::vector<CspHash>& hashes);

AssetResponse serve_asset(const AssetSource* assets, std::string_view request_path);

// The page URL of an asset path.
std::string page_url(std::string_view path);
// True when `url` is a page of our own origin.
bool is_app_url(std::string_view url);

}  // namespace launcher::desktop
