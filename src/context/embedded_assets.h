// The front end's files, embedded into the program when it is built (from frontend/,
// by cmake/EmbedAssets.cmake), and the content-security-policy hashes of their inline
// scripts and styles.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace launcher::context {

struct EmbeddedAsset {
  std::string_view path;  // URL path inside the app, e.g. "/index.html"
  std::span<const std::uint8_t> bytes;
  std::string_view content_type;  // e.g. "text/html"
};

// One hash-source for a content-security-policy directive.
struct CspHash {
  std::string_view directive;  // "script-src" or "style-src"
  std::string_view source;     // "sha256-<base64>", to be written in single quotes
};

struct EmbeddedAssets {
  std::span<const EmbeddedAsset> assets;  // sorted by path
  std::vector<CspHash> global_csp_hashes;
  std::map<std::string, std::vector<CspHash>> page_csp_hashes;  // page path -> hashes

  // The asset under an exact path ("/index.html"); null when there is none.
  const EmbeddedAsset* find(std::string_view path) const;
};

// The program's table: every front-end file, one global hash per inline script or
// style of its pages, no per-page hashes.
EmbeddedAssets embedded_assets();

namespace detail {
// Defined by the generated source.
std::span<const EmbeddedAsset> generated_assets();
std::span<const CspHash> generated_csp_hashes();
}  // namespace detail

}  // namespace launcher::context
