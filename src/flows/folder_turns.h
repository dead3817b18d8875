// One preparation at a time per folder: two launches that find the same runtime missing,
// or refresh the same profile's natives, take turns instead of emptying and refilling
// the folder under each other.
#pragma once

#include <filesystem>
#include <string>

namespace launcher::flows {

// Holds a folder's turn until dropped.
class FolderTurn {
 public:
  // Waits until no other holder has the folder's turn.
  explicit FolderTurn(const std::filesystem::path& folder);
  FolderTurn(const FolderTurn&) = delete;
  FolderTurn& operator=(const FolderTurn&) = delete;
  ~FolderTurn();

 private:
  std::string key_;
};

}  // namespace launcher::flows
