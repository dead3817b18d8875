#include "platform/folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace launcher::platform {

namespace {

std::mutex g_override_mutex;
std::optional<UserFolders> g_override;
std::atomic<std::uint64_t> g_override_changes{0};

// Compares a variable's value with the one seen before and keeps the new one.
bool env_changed(const char* name, std::optional<std::string>& seen) {
  const char* value = std::getenv(name);
  const bool same = value == nullptr ? !seen : seen && *seen == value;
  if (same) return false;
  if (value == nullptr)
    seen.reset();
  else
    seen = value;
  return true;
}

// An environment variable holding an absolute path; relative values are ignored as the
// XDG base-directory rules ask.
std::optional<std::filesystem::path> absolute_env_path(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::filesystem::path path(value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

std::optional<std::filesystem::path> home_from_password_database() {
  long size_hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size_hint > 0 ? static_cast<size_t>(size_hint) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  for (;;) {
    int rc = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
    if (rc == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (rc != 0 || found == nullptr || found->pw_dir == nullptr || *found->pw_dir == '\0') {
      return std::nullopt;
    }
    return std::filesystem::path(found->pw_dir);
  }
}

}  // namespace

UserFolders system_user_folders() {
  UserFolders folders;
  folders.home = absolute_env_path("HOME");
  if (!folders.home) folders.home = home_from_password_database();

  folders.data = absolute_env_path("XDG_DATA_HOME");
  if (!folders.data && folders.home) folders.data = *folders.home / ".local" / "share";

  folders.config = absolute_env_path("XDG_CONFIG_HOME");
  if (!folders.config && folders.home) folders.config = *folders.home / ".config";
  return folders;
}

Status ensure_private_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), ec);
  if (ec) return with_error_context(Status(Error::from_code(ec)), ErrorContext::Create, folder);
  const char* path = folder.empty() ? "." : folder.c_str();
  if (::mkdir(path, 0700) != 0 && errno != EEXIST)
    return with_error_context(Status(Error::from_errno(errno)), ErrorContext::Create, folder);
  struct stat info {};
  if (::stat(path, &info) != 0)
    return with_error_context(Status(Error::from_errno(errno)), ErrorContext::Metadata, folder);
  if (!S_ISDIR(info.st_mode))
    return with_error_context(Status(Error::from_errno(ENOTDIR)), ErrorContext::Create, folder);
  if (info.st_uid == ::geteuid() && (info.st_mode & 077) != 0 && ::chmod(path, 0700) != 0)
    return with_error_context(Status(Error::from_errno(errno)), ErrorContext::Write, folder);
  return {};
}

Status isolate_user_folders(const std::filesystem::path& home) {
  std::error_code ec;
  const std::filesystem::path root = std::filesystem::absolute(home, ec);
  if (ec) return with_error_context(Status(Error::from_code(ec)), ErrorContext::Create, home);
  LAUNCHER_TRY(ensure_private_folder(root / "runtime"));
  const std::pair<const char*, std::filesystem::path> folders[] = {
      {"XDG_DATA_HOME", root},
      {"XDG_CONFIG_HOME", root / "config"},
      {"XDG_CACHE_HOME", root / "cache"},
      {"XDG_STATE_HOME", root / "state"},
      {"XDG_RUNTIME_DIR", root / "runtime"},
  };
  for (const auto& [name, path] : folders)
    if (::setenv(name, path.c_str(), 1) != 0) return Error::from_errno(errno);
  // The keyring is reached through the session bus: without one, the key stays in a file
  // under the configuration folder above.
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  return {};
}

UserFolders user_folders() {
  {
    std::lock_guard lock(g_override_mutex);
    if (g_override) return *g_override;
  }
  return system_user_folders();
}

bool DataFolderWatch::changed() {
  const std::uint64_t overrides = g_override_changes.load(std::memory_order_acquire);
  bool moved = !seen_ || overrides != overrides_;
  // Both are read every time, so that the next call compares with today's values.
  moved |= env_changed("XDG_DATA_HOME", data_);
  moved |= env_changed("HOME", home_);
  seen_ = true;
  overrides_ = overrides;
  return moved;
}

ScopedUserFolders::ScopedUserFolders(UserFolders folders) {
  std::lock_guard lock(g_override_mutex);
  previous_ = std::move(g_override);
  g_override = std::move(folders);
  g_override_changes.fetch_add(1, std::memory_order_acq_rel);
}

ScopedUserFolders::~ScopedUserFolders() {
  std::lock_guard lock(g_override_mutex);
  g_override = std::move(previous_);
  g_override_changes.fetch_add(1, std::memory_order_acq_rel);
}

}  // namespace launcher::platform
