#include "stand_in_service.h"

#include <chrono>
#include <thread>

#include "support/temp_dir.h"

namespace launcher::flows::testing {

using nlohmann::json;

namespace {

void answer_json(httplib::Response& res, const json& document) {
  if (document.is_null()) {
    res.status = 404;
    return;
  }
  res.set_content(document.dump(), "application/json");
}

}  // namespace

StandInService::StandInService() {
  auto& server = http_.server();
  // The launcher's client keeps its connections; a short keep-alive lets the server stop.
  server.set_keep_alive_timeout(1);
  for (auto [path, document] :
       {std::pair{"/manifest.json", &manifest_}, std::pair{"/builds/s1/build.json", &build_},
        std::pair{"/assemblies", &assemblies_}}) {
    server.Get(path, [this, document](const httplib::Request& req, httplib::Response& res) {
      count(req.path);
      std::lock_guard lock(mutex_);
      answer_json(res, *document);
    });
  }
  server.Get("/aux.jar", [this](const httplib::Request& req, httplib::Response& res) {
    count(req.path);
    std::lock_guard lock(mutex_);
    res.set_content(jar_, "application/java-archive");
  });
  server.Get(R"(/files/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
    count(req.path);
    std::unique_lock lock(mutex_);
    ++file_requests_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !held_; });
    const std::string name = req.matches[1];
    auto failing = failures_.find(name);
    if (failing != failures_.end() && failing->second.first > 0) {
      --failing->second.first;
      res.status = failing->second.second;
      return;
    }
    auto it = files_.find(name);
    if (it == files_.end()) {
      res.status = 404;
      return;
    }
    auto paused = pauses_.find(name);
    if (paused != pauses_.end()) {
      const std::string bytes = it->second;
      const std::function<bool()> go_on = paused->second;
      res.set_chunked_content_provider(
          "application/octet-stream", [bytes, go_on](size_t offset, httplib::DataSink& sink) {
            const size_t half = bytes.size() / 2;
            if (offset == 0) return sink.write(bytes.data(), half);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!go_on() && std::chrono::steady_clock::now() < until)
              std::this_thread::sleep_for(std::chrono::milliseconds(10));
            sink.write(bytes.data() + half, bytes.size() - half);
            sink.done();
            return true;
          });
      return;
    }
    res.set_content(it->second, "application/octet-stream");
  });
  http_.start();
}

void StandInService::count(const std::string& path) {
  std::lock_guard lock(mutex_);
  ++requests_[path];
}

void StandInService::set_manifest(json document) {
  std::lock_guard lock(mutex_);
  manifest_ = std::move(document);
}

void StandInService::set_build(json document) {
  std::lock_guard lock(mutex_);
  build_ = std::move(document);
}

void StandInService::set_assemblies(json document) {
  std::lock_guard lock(mutex_);
  assemblies_ = std::move(document);
}

void StandInService::set_jar(std::string bytes) {
  std::lock_guard lock(mutex_);
  jar_ = std::move(bytes);
}

json StandInService::file_entry(const std::string& path, const std::string& name,
                                const std::string& bytes) {
  serve_file(name, bytes);
  return json{{"path", path},
              {"url", url("/files/" + name)},
              {"sha256", launcher::testing::sha256_hex(bytes)},
              {"size", bytes.size()}};
}

void StandInService::serve_file(const std::string& name, std::string bytes) {
  std::lock_guard lock(mutex_);
  files_[name] = std::move(bytes);
}

void StandInService::serve_file_paused(const std::string& name, std::string bytes,
                                       std::function<bool()> go_on) {
  std::lock_guard lock(mutex_);
  files_[name] = std::move(bytes);
  pauses_[name] = std::move(go_on);
}

void StandInService::fail_next(const std::string& name, int count, int status) {
  std::lock_guard lock(mutex_);
  failures_[name] = {count, status};
}

void StandInService::hold_files() {
  std::lock_guard lock(mutex_);
  held_ = true;
}

void StandInService::release_files() {
  {
    std::lock_guard lock(mutex_);
    held_ = false;
  }
  changed_.notify_all();
}

bool StandInService::wait_for_file_requests(int wanted) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::seconds(20),
                           [&] { return file_requests_ >= wanted; });
}

int StandInService::file_requests() const {
  std::lock_guard lock(mutex_);
  return file_requests_;
}

int StandInService::requests(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = requests_.find(path);
  return it == requests_.end() ? 0 : it->second;
}

}  // namespace launcher::flows::testing
