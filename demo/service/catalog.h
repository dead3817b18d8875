// Everything the demo service publishes: the news, the server list with the servers'
// statuses, the optional mods, and per server and release a manifest and a build document,
// together with every file those documents name (version documents, the game and its
// libraries, natives, mods, configs) and the launcher's own downloads (the auxiliary jar
// and the Java runtime archive). Built once at start, below the service's address.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace demo {

struct ServedFile {
  std::shared_ptr<const std::string> bytes;
  std::string content_type;
  // Fetched as a document on every install (version documents), not only downloaded.
  bool document = false;
};

// A published file: its address and the digests that documents give for it.
struct Published {
  std::string url;
  std::string sha1;
  std::string sha256;
  std::uint64_t size = 0;
};

struct DemoServer {
  std::string key;         // serverName
  std::string shape;       // which kind of version document it runs: modern, loader or legacy
  nlohmann::json profile;  // the server-list entry, without the release's version
  std::string host;
  std::string port;
  nlohmann::json status;  // the status service's reply for its address
  std::vector<std::string> release_versions;
  std::vector<nlohmann::json> manifests;  // per release
  std::vector<nlohmann::json> builds;     // per release
};

// The downloads the launcher itself needs, configured through the env file.
struct LauncherDownloads {
  std::string agent_argument;  // the sign-in service's address handed to the agent
  Published aux_jar;
  Published runtime_modern;
  Published runtime_legacy;
};

class Catalog {
 public:
  // Reads the built artifacts (jars, mods, runtime archive) and the data files (texts,
  // pictures) and lays everything out below `base_url`.
  static launcher::Result<Catalog> build(const std::filesystem::path& artifacts,
                                         const std::filesystem::path& data,
                                         const std::string& base_url);

  // The file served at a URL path ("/v1/objects/..."), or null.
  const ServedFile* file(const std::string& path) const;

  const nlohmann::json& news() const { return news_; }
  nlohmann::json server_list(std::size_t release) const;
  // The status service's reply for an address; unknown addresses are offline.
  nlohmann::json status(std::string_view host, std::string_view port) const;
  const nlohmann::json& assemblies() const { return assemblies_; }
  const DemoServer* server(std::string_view key) const;
  const std::vector<DemoServer>& servers() const { return servers_; }
  std::size_t release_count() const { return release_count_; }
  const LauncherDownloads& downloads() const { return downloads_; }

 private:
  std::string base_url_;
  std::map<std::string, ServedFile> files_;
  nlohmann::json news_ = nlohmann::json::array();
  nlohmann::json assemblies_ = nlohmann::json::array();
  std::vector<DemoServer> servers_;
  std::size_t release_count_ = 1;
  LauncherDownloads downloads_;

  friend class CatalogBuilder;
};

}  // namespace demo
