#include "game/runtime_archive.h"

#include <chrono>
#include <vector>

#include "game/archive_output.h"
#include "game/safe_path.h"
#include "game/zip_archive.h"

namespace launcher::game {

namespace fs = std::filesystem;

namespace {

// Stored modes keep their executable bits; the owner can always rewrite and remove.
fs::perms file_permissions(uint32_t stored) {
  return static_cast<fs::perms>((stored & 0755) | 0600);
}

Status set_modified_time(const fs::path& file, int64_t unix_seconds) {
  using namespace std::chrono;
  const sys_seconds when{seconds(unix_seconds)};
  std::error_code ec;
  fs::last_write_time(file, file_clock::from_sys(when), ec);
  return status_from(ec);
}

Status extract_entries(ZipArchive& reader, const fs::path& target, bool keep_times) {
  while (true) {
    LAUNCHER_TRY_ASSIGN(std::optional<ArchiveEntry> entry, reader.next());
    if (!entry) return ok_status();
    // Names that begin at a root or drive or climb with ".." are refused whole,
    // before the top folder is dropped.
    if (!is_safe_relative_path(entry->name)) continue;
    std::optional<std::string> rest = strip_first_component(entry->name);
    if (!rest) continue;  // the top folder itself, or a file lying at the top
    std::vector<std::string> parts = safe_components(*rest);
    if (parts.empty()) continue;

    LAUNCHER_TRY_ASSIGN(std::optional<fs::path> file, prepare_entry_target(target, *entry, parts));
    if (!file) continue;  // a folder, a link or device, or a name through a link
    const fs::path& at = *file;
    LAUNCHER_TRY(write_entry_file(reader, at, std::nullopt));
    if (entry->permissions != 0) {
      std::error_code ec;
      fs::permissions(at, file_permissions(entry->permissions), ec);
      LAUNCHER_TRY(status_from(ec));
    }
    if (keep_times && entry->modified_unix) {
      LAUNCHER_TRY(set_modified_time(at, *entry->modified_unix));
    }
  }
}

}  // namespace

std::optional<std::string> strip_first_component(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  if (parts.size() < 2) return std::nullopt;
  std::string out(parts[1]);
  for (size_t i = 2; i < parts.size(); ++i) {
    out += '/';
    out += parts[i];
  }
  return out;
}

Status extract_zip_archive(const fs::path& archive, const fs::path& target) {
  LAUNCHER_TRY_ASSIGN(ZipArchive reader, ZipArchive::open(archive, ErrorContext::RuntimeArchive));
  return extract_entries(reader, target, false);
}

Status extract_tar_gz(const fs::path& archive, const fs::path& target) {
  LAUNCHER_TRY_ASSIGN(ZipArchive reader,
                      ZipArchive::open_tar_gz(archive, ErrorContext::RuntimeArchive));
  return extract_entries(reader, target, true);
}

}  // namespace launcher::game
