#include "desktop/assets.h"

#include "core/text.h"

namespace launcher::desktop {

std::string asset_path_of(std::string_view request_path) {
  request_path = request_path.substr(0, request_path.find_first_of("?#"));
  std::string out;
  out.reserve(request_path.size());
  for (std::size_t i = 0; i < request_path.size(); ++i) {
    char c = request_path[i];
    if (c == '%' && i + 2 < request_path.size()) {
      int hi = hex_digit_value(request_path[i + 1]);
      int lo = hex_digit_value(request_path[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(c);
  }
  std::size_t start = out.find_first_not_of('/');
  out = start == std::string::npos ? std::string() : out.substr(start);
  if (out.empty()) out = "index.html";
  return out;
}

std::string content_security_policy(const std::vector<CspHash>& hashes) {
  std::string scripts = "'self'";
  std::string styles = "'self'";
  for (const auto& hash : hashes) {
    (hash.kind == CspHash::Kind::Script ? scripts : styles) += " " + hash.value;
  }
  return "default-src 'self'; script-src " + scripts + "; style-src " + styles +
         "; img-src 'self' https: data:; font-src 'self' data:; connect-src 'self'; "
         "object-src 'none'; base-uri 'self'; form-action 'none'; frame-ancestors 'none'";
}

AssetResponse serve_asset(const AssetSource* assets, std::string_view request_path) {
  AssetResponse response;
  if (!assets) return response;
  std::string path = asset_path_of(request_path);
  auto asset = assets->find(path);
  if (!asset) return response;
  response.status = 200;
  response.mime_type = asset->mime_type;
  response.body = asset->bytes;
  response.content_security_policy = content_security_policy(assets->csp_hashes(path));
  return response;
}

std::string page_url(std::string_view path) {
  std::size_t start = path.find_first_not_of('/');
  return std::string(kAppOrigin) + "/" +
         std::string(start == std::string_view::npos ? std::string_view() : path.substr(start));
}

bool is_app_url(std::string_view url) {
  std::string origin = std::string(kAppOrigin) + "/";
  return url.substr(0, origin.size()) == origin;
}

}  // namespace launcher::desktop
