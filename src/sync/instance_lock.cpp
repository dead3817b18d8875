#include "sync/instance_lock.h"

#include <mutex>
#include <set>

namespace launcher::sync {

namespace {

std::mutex& registry_mutex() {
  static std::mutex m;
  return m;
}

std::set<std::string>& registry() {
  static std::set<std::string> held;
  return held;
}

// One spelling per folder, whatever way the caller wrote it.
std::string folder_key(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::path canonical = std::filesystem::weakly_canonical(folder, ec);
  if (ec) canonical = std::filesystem::absolute(folder, ec).lexically_normal();
  std::string key = canonical.generic_string();
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

}  // namespace

InstanceLock::~InstanceLock() {
  if (keys_.empty()) return;
  std::lock_guard<std::mutex> guard(registry_mutex());
  for (const std::string& key : keys_) registry().erase(key);
}

Result<InstanceLock> lock_instance_folders(const std::vector<std::filesystem::path>& folders) {
  std::vector<std::string> keys;
  for (const auto& folder : folders) {
    std::string key = folder_key(folder);
    bool repeated = false;
    for (const std::string& k : keys) repeated = repeated || k == key;
    if (!repeated) keys.push_back(std::move(key));
  }
  std::lock_guard<std::mutex> guard(registry_mutex());
  for (size_t i = 0; i < keys.size(); ++i) {
    if (registry().count(keys[i]) != 0)
      return Error("Другая установка этой игры уже идёт (" + keys[i] + "); дождитесь её окончания");
  }
  for (const std::string& key : keys) registry().insert(key);
  return InstanceLock(std::move(keys));
}

}  // namespace launcher::sync
