#include "game/archive_output.h"

#include <cerrno>
#include <fstream>

#include "game/safe_path.h"

namespace launcher::game {

namespace fs = std::filesystem;

namespace {

std::error_code last_errno() {
  return std::error_code(errno != 0 ? errno : EIO, std::generic_category());
}

// Walks from `at` down the first `count` of `parts`, creating missing folders. False
// when a part is an existing link (never followed).
Result<bool> make_real_dirs(fs::path& at, const std::vector<std::string>& parts, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    at /= utf8_path(parts[i]);
    std::error_code ec;
    fs::file_status st = fs::symlink_status(at, ec);
    if (fs::is_symlink(st)) return false;
    if (fs::is_directory(st)) continue;
    if (fs::exists(st)) return Error::from_code(std::make_error_code(std::errc::not_a_directory));
    fs::create_directory(at, ec);
    if (ec) return Error::from_code(ec);
  }
  return true;
}

}  // namespace

Result<std::optional<fs::path>> prepare_entry_target(const fs::path& root,
                                                     const ArchiveEntry& entry,
                                                     const std::vector<std::string>& parts) {
  const bool folder = entry.type == ArchiveEntryType::Directory || entry.name.ends_with('/') ||
                      entry.name.ends_with('\\');
  if (!folder && entry.type != ArchiveEntryType::File) return std::optional<fs::path>();
  fs::path at = root;
  LAUNCHER_TRY_ASSIGN(bool reachable,
                      make_real_dirs(at, parts, folder ? parts.size() : parts.size() - 1));
  if (!reachable || folder) return std::optional<fs::path>();
  at /= utf8_path(parts.back());
  return std::optional<fs::path>(std::move(at));
}

Status write_entry_file(ZipArchive& archive, const fs::path& target,
                        std::optional<ErrorContext> create_context) {
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(target, ec))) {
    fs::remove(target, ec);
    if (ec) return Error::from_code(ec);
  }
  errno = 0;
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  if (!out) {
    Error error = Error::from_code(last_errno());
    if (!create_context) return error;
    return Error::wrap(error_context_message(*create_context, path_display(target)),
                       std::move(error));
  }
  LAUNCHER_TRY(archive.read_data([&out](std::string_view bytes) -> Status {
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) return Error::from_code(last_errno());
    return ok_status();
  }));
  out.close();
  if (!out) return Error::from_code(last_errno());
  return ok_status();
}

}  // namespace launcher::game
