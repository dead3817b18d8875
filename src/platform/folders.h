// Per-user folders: where the launcher may keep its data and configuration.
//
// Any folder may be unknown (no home, no environment); callers choose their own
// fall-backs. Tests replace the answer process-wide with a ScopedUserFolders.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/error.h"

namespace launcher::platform {

struct UserFolders {
  // The per-user application-data folder ($XDG_DATA_HOME, else ~/.local/share).
  std::optional<std::filesystem::path> data;
  // The user's home folder ($HOME, else the password database).
  std::optional<std::filesystem::path> home;
  // The per-user configuration folder ($XDG_CONFIG_HOME, else ~/.config).
  std::optional<std::filesystem::path> config;
};

// The folders as the system reports them now, ignoring any override.
UserFolders system_user_folders();

// The folders in effect: the override when one is set, else the system's.
UserFolders user_folders();

// Tells cheaply whether the data folder in effect may have moved: for a caller that keeps a
// file open inside it and must not work the folder out again for every write. Not shared
// between threads without a lock of the caller's.
class DataFolderWatch {
 public:
  // True on the first call, and then whenever an override came or went or the variables the
  // data folder is read from changed since the previous call.
  bool changed();

 private:
  bool seen_ = false;
  std::uint64_t overrides_ = 0;
  std::optional<std::string> data_, home_;
};

// Makes `folder` exist as a folder closed to everyone but this user (0700): its missing
// parents are created as usual, the folder itself with 0700, and an existing one of this
// user's that others may enter is narrowed to 0700.
Status ensure_private_folder(const std::filesystem::path& folder);

// Points every per-user folder of this process at `home` and keeps the desktop's key store
// out of reach: data at `home`, configuration at home/config, cache at home/cache, state at
// home/state, the runtime folder at home/runtime (0700); no session bus. Changes the
// environment: call it before any other thread starts.
Status isolate_user_folders(const std::filesystem::path& home);

// Replaces the answer of user_folders() for the whole process while alive; restores the
// previous answer when it ends. Meant for tests.
class ScopedUserFolders {
 public:
  explicit ScopedUserFolders(UserFolders folders);
  ~ScopedUserFolders();
  ScopedUserFolders(const ScopedUserFolders&) = delete;
  ScopedUserFolders& operator=(const ScopedUserFolders&) = delete;

 private:
  std::optional<UserFolders> previous_;
};

}  // namespace launcher::platform
