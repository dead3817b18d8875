// One install at a time per instance: two installs of the same folders would race on
// their files and on the sync state.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/error.h"

namespace launcher::sync {

class InstanceLock {
 public:
  InstanceLock(InstanceLock&& other) noexcept : keys_(std::move(other.keys_)) {}
  InstanceLock& operator=(InstanceLock&&) = delete;
  InstanceLock(const InstanceLock&) = delete;
  ~InstanceLock();

 private:
  friend Result<InstanceLock> lock_instance_folders(
      const std::vector<std::filesystem::path>& folders);
  explicit InstanceLock(std::vector<std::string> keys) : keys_(std::move(keys)) {}
  std::vector<std::string> keys_;
};

// Claims the folders (the version folder and the instance folder of a profile) for
// this process until the lock is dropped; fails with an error naming the folder when
// another install holds one of them.
Result<InstanceLock> lock_instance_folders(const std::vector<std::filesystem::path>& folders);

}  // namespace launcher::sync
