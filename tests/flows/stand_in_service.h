// The server's documents and files served by a real HTTP server on 127.0.0.1: manifest,
// version documents, build document, assembly list, files and the auxiliary jar. Answers
// can be made to fail a number of times, or to wait until released.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "support/local_http_server.h"

namespace launcher::flows::testing {

class StandInService {
 public:
  StandInService();
  // Lets held answers go, so the server can stop.
  ~StandInService() { release_files(); }

  std::string url(const std::string& path = "") const { return http_.url(path); }
  // The build document lives under this address.
  std::string build_url() const { return url("/builds/s1"); }

  void set_manifest(nlohmann::json document);
  void set_build(nlohmann::json document);  // null: answers 404
  void set_assemblies(nlohmann::json document);
  void set_jar(std::string bytes);

  // Serves `bytes` at /files/<name>; answers the file entry of a document for `path`.
  nlohmann::json file_entry(const std::string& path, const std::string& name,
                            const std::string& bytes);
  void serve_file(const std::string& name, std::string bytes);
  // Serves `bytes` at /files/<name> in two halves, the second only once `go_on` says so
  // (or after 10 seconds), so that a test can order what happens in between.
  void serve_file_paused(const std::string& name, std::string bytes, std::function<bool()> go_on);
  // The next `count` requests of /files/<name> answer `status` without a body.
  void fail_next(const std::string& name, int count, int status = 500);
  // While held, answers of /files/... wait until released.
  void hold_files();
  void release_files();
  // Waits until at least `count` file requests arrived (held ones included).
  bool wait_for_file_requests(int count);

  int file_requests() const;
  int requests(const std::string& path) const;

 private:
  void count(const std::string& path);

  launcher::testing::LocalHttpServer http_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  nlohmann::json manifest_;
  nlohmann::json build_;
  nlohmann::json assemblies_ = nlohmann::json::array();
  std::string jar_;
  std::map<std::string, std::string> files_;
  std::map<std::string, std::function<bool()>> pauses_;
  std::map<std::string, std::pair<int, int>> failures_;  // name: (count, status)
  std::map<std::string, int> requests_;
  int file_requests_ = 0;
  bool held_ = false;
};

}  // namespace launcher::flows::testing
