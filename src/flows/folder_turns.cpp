#include "flows/folder_turns.h"

#include <condition_variable>
#include <mutex>
#include <set>

namespace launcher::flows {

namespace {

struct Turns {
  std::mutex mutex;
  std::condition_variable released;
  std::set<std::string> held;
};

Turns& turns() {
  static Turns shared;
  return shared;
}

std::string folder_key(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(folder, ec);
  return (ec ? folder : absolute).lexically_normal().generic_string();
}

}  // namespace

FolderTurn::FolderTurn(const std::filesystem::path& folder) : key_(folder_key(folder)) {
  Turns& t = turns();
  std::unique_lock lock(t.mutex);
  t.released.wait(lock, [&] { return t.held.count(key_) == 0; });
  t.held.insert(key_);
}

FolderTurn::~FolderTurn() {
  Turns& t = turns();
  {
    std::lock_guard lock(t.mutex);
    t.held.erase(key_);
  }
  t.released.notify_all();
}

}  // namespace launcher::flows
