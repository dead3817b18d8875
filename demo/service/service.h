// The demo community service: one HTTP server on 127.0.0.1 that answers everything the
// launcher asks of the community's services (accounts, news, servers, server statuses,
// optional mods, documents and files, the game session, the agent's sign-in service)
// from the catalog and the account store.
#pragma once

#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "accounts.h"
#include "catalog.h"
#include "core/error.h"
#include "env_file.h"

namespace demo {

// The names of the launcher's service-endpoint variables: the account service's addresses
// and the agent's argument. One of them set means the launcher is pointed somewhere already.
std::vector<std::string> endpoint_variables();

struct ServiceOptions {
  std::filesystem::path artifacts;
  std::filesystem::path data;
  int port = 0;  // 0: any free port
};

class DemoService {
 public:
  // Binds 127.0.0.1, builds the catalog below the bound address and starts serving.
  static launcher::Result<std::unique_ptr<DemoService>> start(const ServiceOptions& options);
  ~DemoService();
  DemoService(const DemoService&) = delete;
  DemoService& operator=(const DemoService&) = delete;

  void stop();

  int port() const { return port_; }
  const std::string& url() const { return url_; }
  const Catalog& catalog() const { return catalog_; }

  // The launcher's variables that point it at this service.
  EnvVariables launcher_variables() const;
  // Address, accounts, servers and release: what tests and the run script need to know.
  nlohmann::json info() const;

  // Publishes the next release of every server's documents; false when there is none.
  bool next_release();
  std::size_t release() const { return release_.load(); }
  // Files served so far (documents and API answers not counted).
  int downloads() const;

 private:
  DemoService();
  void add_routes();
  void count(const std::string& path, bool download);

  httplib::Server http_;
  std::thread thread_;
  int port_ = 0;
  std::string url_;
  Catalog catalog_;
  AccountStore accounts_;
  std::atomic<std::size_t> release_{0};

  mutable std::mutex counts_mutex_;
  std::map<std::string, int> requests_;
  int downloads_ = 0;
};

}  // namespace demo
