#include "support/local_http_server.h"

#include <chrono>
#include <stdexcept>

namespace launcher::testing {

LocalHttpServer::LocalHttpServer() {
  // The defaults (5 requests per connection, a small pool) throttle parallel downloads.
  server_.set_keep_alive_max_count(1000);
  server_.new_task_queue = [] { return new httplib::ThreadPool(32); };
}

LocalHttpServer::~LocalHttpServer() { stop(); }

void LocalHttpServer::start() {
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("cannot bind a local port");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void LocalHttpServer::stop() {
  if (thread_.joinable()) {
    server_.stop();
    thread_.join();
  }
}

std::string LocalHttpServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

}  // namespace launcher::testing
