#include "platform/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>

#include "platform/write_all.h"

namespace launcher::platform {

namespace {

std::string temp_prefix_for(const std::filesystem::path& target) {
  return "." + target.filename().string() + ".tmp-";
}

// A name no other writer picks: process id, a per-process counter and the clock.
std::filesystem::path temp_path_for(const std::filesystem::path& target) {
  static std::atomic<unsigned long> counter{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  std::string name = temp_prefix_for(target) + std::to_string(::getpid()) + "-" +
                     std::to_string(counter.fetch_add(1)) + "-" +
                     std::to_string(static_cast<unsigned long long>(stamp) % 1000000);
  return target.parent_path() / name;
}

// The temporaries this process is writing right now: never taken for leftovers.
std::mutex g_in_flight_mutex;
std::set<std::string> g_in_flight;

struct InFlight {
  std::string path;
  explicit InFlight(std::string p) : path(std::move(p)) {
    std::lock_guard lock(g_in_flight_mutex);
    g_in_flight.insert(path);
  }
  ~InFlight() {
    std::lock_guard lock(g_in_flight_mutex);
    g_in_flight.erase(path);
  }
};

// The writer's process id when `name` is exactly one of our temporaries of the target
// ("<prefix><pid>-<counter>-<stamp>"), else none.
std::optional<pid_t> temp_owner(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return std::nullopt;
  name.remove_prefix(prefix.size());
  long long numbers[3] = {0, 0, 0};
  for (int part = 0; part < 3; ++part) {
    std::size_t digits = 0;
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
    if (digits == 0 || digits > 18) return std::nullopt;
    numbers[part] = std::stoll(std::string(name.substr(0, digits)));
    name.remove_prefix(digits);
    if (part < 2) {
      if (!name.starts_with('-')) return std::nullopt;
      name.remove_prefix(1);
    }
  }
  if (!name.empty() || numbers[0] <= 0 || numbers[0] > INT32_MAX) return std::nullopt;
  return static_cast<pid_t>(numbers[0]);
}

// Removes what writers that are gone (a crash, a kill) left of the target's temporaries:
// only our own naming pattern, only for this target, never one still being written.
void remove_leftover_temps(const std::filesystem::path& target) {
  const std::string prefix = temp_prefix_for(target);
  const std::filesystem::path folder = target.parent_path();
  std::error_code ec;
  std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const std::optional<pid_t> owner = temp_owner(name, prefix);
    if (!owner) continue;
    if (*owner == ::getpid()) {
      std::lock_guard lock(g_in_flight_mutex);
      if (g_in_flight.count(it->path().string()) != 0) continue;
    } else if (::kill(*owner, 0) == 0 || errno != ESRCH) {
      continue;  // another live writer's, or one we may not ask about
    }
    struct stat info {};
    if (::lstat(it->path().c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
      ::unlink(it->path().c_str());
  }
}

Status errno_status() {
  return Error::from_errno(errno);
}

// Makes the rename itself durable; some file systems cannot sync a folder, which is no error.
void sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes,
                         std::optional<unsigned> mode) {
  remove_leftover_temps(path);
  std::filesystem::path temp;
  std::optional<InFlight> in_flight;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = temp_path_for(path);
    in_flight.emplace(temp.string());
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                mode ? static_cast<mode_t>(*mode) : 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  // Failures name the file being saved; the temporary beside it is ours to worry about.
  if (fd < 0) return with_error_context(errno_status(), ErrorContext::Write, path);

  auto discard = [&](Status failure) {
    ::close(fd);
    ::unlink(temp.c_str());
    return failure;
  };
  // The umask may have narrowed the mode; a secret's file gets exactly what was asked.
  if (mode && ::fchmod(fd, static_cast<mode_t>(*mode)) != 0) {
    return discard(with_error_context(errno_status(), ErrorContext::Write, path));
  }
  if (auto written = write_all(fd, bytes); !written.ok()) {
    return discard(with_error_context(std::move(written), ErrorContext::Write, path));
  }
  if (::fsync(fd) != 0) {
    return discard(with_error_context(errno_status(), ErrorContext::Write, path));
  }
  if (::close(fd) != 0) {
    const Status failure = errno_status();
    ::unlink(temp.c_str());
    return with_error_context(failure, ErrorContext::Write, path);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const Status failure = errno_status();
    ::unlink(temp.c_str());
    return with_error_context(failure, ErrorContext::Replace, path);
  }
  sync_folder(path.parent_path());
  return {};
}

}  // namespace launcher::platform
