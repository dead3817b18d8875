// A real HTTP server on 127.0.0.1 for tests, on a free port, run on its own thread.
#pragma once

#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

namespace launcher::testing {

class LocalHttpServer {
 public:
  LocalHttpServer();
  ~LocalHttpServer();
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  // Register routes before start().
  httplib::Server& server() { return server_; }
  void start();
  void stop();

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" + path
  std::string url(const std::string& path = "") const;

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace launcher::testing
