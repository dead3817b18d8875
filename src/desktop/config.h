// What an application is started with: its windows (the context's window options, as
// configured), its version, its pages and the access rule for plugin commands. The
// application layer fills this from its context.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/app_config.h"
#include "core/error.h"

namespace launcher::desktop {

// One embedded file: its bytes (static storage, never copied) and its media type.
struct Asset {
  std::string_view bytes;
  std::string_view mime_type;
};

// A content-security-policy hash such as 'sha256-…', for scripts or for styles.
struct CspHash {
  enum class Kind { Script, Style };
  Kind kind = Kind::Script;
  std::string value;  // quoted source expression: 'sha256-<base64>'
};

// The front end's files, looked up by path ("index.html", "js/app.js").
class AssetSource {
 public:
  virtual ~AssetSource() = default;
  virtual std::optional<Asset> find(std::string_view path) const = 0;
  // Hashes allowed on every page plus those of `path`.
  virtual std::vector<CspHash> csp_hashes(std::string_view path) const = 0;
};

// Decides whether a page may call a plugin command ("plugin:<plugin>|<command>"): success
// lets it through, an error is the refusal that the page receives.
using PluginAccess = std::function<Status(std::string_view plugin, std::string_view command,
                                          std::string_view window)>;

// An RGBA picture (4 bytes per pixel) in static storage.
struct IconImage {
  std::string_view rgba;
  unsigned width = 0;
  unsigned height = 0;
};

struct AppDescription {
  std::string version;  // the package version text, e.g. "0.2.0"
  // The name the desktop knows the program by (its desktop entry is named after it); the
  // windows carry it, so the desktop matches them to the entry. Empty: the toolkit's own.
  std::string application_id;
  std::vector<context::WindowOptions> windows;
  std::optional<IconImage> window_icon;
  std::shared_ptr<const AssetSource> assets;
  // Per plugin name, the plugin's configuration.
  std::map<std::string, nlohmann::json> plugin_config;
  // Unset: every plugin command is refused.
  PluginAccess plugin_access;
};

}  // namespace launcher::desktop
