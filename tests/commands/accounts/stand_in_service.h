// A stand-in for the account service on 127.0.0.1: each route answers through a handler
// that a test may swap at any time, and every request is kept for the test to look at.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "shell/state.h"
#include "support/local_http_server.h"

namespace launcher::commands::testing {

struct ReceivedRequest {
  std::string method;
  std::string path;
  std::string body;
  httplib::Headers headers;
  std::multimap<std::string, std::string> params;

  std::string header(const std::string& name) const {
    auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
  }
};

class StandInService {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  // The launcher's client keeps connections open; the server's stop waits for them.
  StandInService() { server_.server().set_keep_alive_timeout(1); }

  // Routes are fixed before start; their handlers may change later.
  void route(const std::string& method, const std::string& path, Handler handler = {}) {
    set(path, std::move(handler));
    auto serve = [this, path](const httplib::Request& req, httplib::Response& res) {
      Handler handler;
      {
        std::lock_guard lock(mutex_);
        received_.push_back(
            {req.method, req.path, req.body, req.headers, {req.params.begin(), req.params.end()}});
        handler = handlers_[path];
      }
      if (handler) handler(req, res);
    };
    if (method == "GET") server_.server().Get(path, serve);
    if (method == "POST") server_.server().Post(path, serve);
  }
  void start() { server_.start(); }

  void set(const std::string& path, Handler handler) {
    std::lock_guard lock(mutex_);
    handlers_[path] = std::move(handler);
  }
  // A route that always answers this status and body.
  void answer(const std::string& path, int status, std::string body,
              std::string type = "application/json") {
    set(path, [=](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_content(body, type);
    });
  }

  std::string url(const std::string& path) const { return server_.url(path); }

  std::vector<ReceivedRequest> received(const std::string& path) const {
    std::lock_guard lock(mutex_);
    std::vector<ReceivedRequest> out;
    for (const auto& r : received_)
      if (r.path == path) out.push_back(r);
    return out;
  }
  void forget() {
    std::lock_guard lock(mutex_);
    received_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, Handler> handlers_;
  std::vector<ReceivedRequest> received_;
  launcher::testing::LocalHttpServer server_;
};

}  // namespace launcher::commands::testing
