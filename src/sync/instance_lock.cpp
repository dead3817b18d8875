#include "sync/instance_lock.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include "core/text.h"

namespace launcher::sync {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kInstallNote = "идёт установка сборки";
constexpr std::string_view kLaunchNote = "идёт подготовка запуска игры";

// One spelling per folder, whatever way the caller wrote it: absolute, no "." or "..",
// no trailing separator.
fs::path plain_folder(const fs::path& folder) {
  std::error_code ec;
  fs::path absolute = fs::absolute(folder, ec);
  fs::path out = (ec ? folder : absolute).lexically_normal();
  if (out.filename().empty() && out.has_parent_path() && out != out.root_path())
    out = out.parent_path();
  return out;
}

std::string holder_text(std::string_view note) {
  return note.empty() ? std::string("её занимает другая работа лаунчера") : std::string(note);
}

Error launch_refusal(const fs::path& folder) {
  return Error("Сборка сейчас устанавливается (" + path_display(plain_folder(folder)) +
               "); запустите игру, когда установка закончится");
}

long long whole_seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration_cast<std::chrono::seconds>(d).count();
}

}  // namespace

fs::path folder_lock_path(const fs::path& folder) {
  const fs::path plain = plain_folder(folder);
  return plain.parent_path() / ("." + plain.filename().string() + ".lock");
}

Result<FolderLocks> lock_folders(const std::vector<fs::path>& folders, std::string_view note,
                                 const LockWait& wait, const BusyRule& rule) {
  FolderLocks locks;
  std::vector<fs::path> taken;
  for (const fs::path& folder : folders) {
    const fs::path path = folder_lock_path(folder);
    if (std::find(taken.begin(), taken.end(), path) != taken.end()) continue;
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    LAUNCHER_TRY(with_error_context(status_from(ec), ErrorContext::Create, path.parent_path()));

    const auto start = std::chrono::steady_clock::now();
    auto next_report = start;
    for (;;) {
      LAUNCHER_TRY_ASSIGN(std::optional<platform::FileLock> lock,
                          platform::FileLock::try_acquire(path, note));
      if (lock) {
        locks.held_.push_back(std::move(*lock));
        break;
      }
      const std::string holder = trim_copy(platform::file_lock_note(path));
      if (rule)
        if (std::optional<Error> refusal = rule(folder, holder)) return std::move(*refusal);
      const auto now = std::chrono::steady_clock::now();
      if (now - start >= wait.limit)
        return Error("Папка " + path_display(plain_folder(folder)) + " занята: " +
                     holder_text(holder) + " (в этом или другом окне лаунчера); не дождались за " +
                     std::to_string(whole_seconds(wait.limit)) + " с, попробуйте ещё раз позже");
      if (wait.waiting && now >= next_report) {
        wait.waiting("Ожидание папки " + path_display(plain_folder(folder)) + ": " +
                     holder_text(holder) + " (прошло " +
                     std::to_string(whole_seconds(now - start)) + " с)");
        next_report = now + wait.report_every;
      }
      const auto left = start + wait.limit - now;
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(wait.poll, left));
    }
    taken.push_back(path);
  }
  return locks;
}

Result<InstanceLock> lock_instance_folders(const std::vector<fs::path>& folders, InstanceUse use,
                                           const LockWait& wait) {
  const std::string_view note = use == InstanceUse::Install ? kInstallNote : kLaunchNote;
  auto refuse_installs = [use](const fs::path& folder,
                               std::string_view holder) -> std::optional<Error> {
    if (holder != kInstallNote) return std::nullopt;
    if (use == InstanceUse::Launch) return launch_refusal(folder);
    return Error("Установка этой сборки уже идёт (в этом или другом окне лаунчера): " +
                 path_display(plain_folder(folder)) + "; дождитесь её окончания");
  };
  return lock_folders(folders, note, wait, refuse_installs);
}

std::optional<Error> install_in_progress(const fs::path& folder) {
  const fs::path path = folder_lock_path(folder);
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(path, ec))) return std::nullopt;
  auto lock = platform::FileLock::try_acquire(path, "");
  if (!lock.ok() || lock->has_value()) return std::nullopt;
  if (trim_copy(platform::file_lock_note(path)) != kInstallNote) return std::nullopt;
  return launch_refusal(folder);
}

}  // namespace launcher::sync
