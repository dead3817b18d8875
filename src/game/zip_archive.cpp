#include "game/zip_archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>

namespace launcher::game {

namespace {

constexpr size_t kBlockSize = 64 * 1024;

Error archive_error(struct archive* a) {
  const char* text = archive_error_string(a);
  std::string message = text != nullptr ? text : "Ошибка архива";
  int err = archive_errno(a);
  if (err > 0) return Error(std::move(message), std::error_code(err, std::generic_category()));
  return Error(std::move(message));
}

}  // namespace

void ZipArchive::Closer::operator()(struct archive* a) const {
  archive_read_free(a);
}

Error ZipArchive::last_error() const {
  return archive_error(handle_.get());
}

Result<ZipArchive> ZipArchive::open(const std::filesystem::path& path,
                                    ErrorContext format_context) {
  return open_with(path, format_context, false);
}

Result<ZipArchive> ZipArchive::open_tar_gz(const std::filesystem::path& path,
                                           ErrorContext format_context) {
  return open_with(path, format_context, true);
}

Result<ZipArchive> ZipArchive::open_with(const std::filesystem::path& path,
                                         ErrorContext format_context, bool tar_gz) {
  std::unique_ptr<struct archive, Closer> handle(archive_read_new());
  if (!handle) return Error("Не удалось запустить чтение архива");
  if (tar_gz) {
    archive_read_support_filter_gzip(handle.get());
    archive_read_support_format_tar(handle.get());
  } else {
    archive_read_support_format_zip(handle.get());
  }
#if defined(_WIN32)
  int rc = archive_read_open_filename_w(handle.get(), path.c_str(), kBlockSize);
#else
  int rc = archive_read_open_filename(handle.get(), path.c_str(), kBlockSize);
#endif
  if (rc != ARCHIVE_OK) {
    Error error = archive_error(handle.get());
    // libarchive reports an unknown format as EILSEQ (EINVAL or EFTYPE on some systems);
    // other errno values come from opening or reading the file itself.
    int err = archive_errno(handle.get());
    bool file_failure = err > 0 && err != EILSEQ && err != EINVAL;
    return Error::wrap(error_context_message(file_failure ? ErrorContext::Open : format_context,
                                             path_display(path)),
                       std::move(error));
  }
  return ZipArchive(std::move(handle));
}

Result<std::optional<ArchiveEntry>> ZipArchive::next() {
  struct archive_entry* entry = nullptr;
  int rc = archive_read_next_header(handle_.get(), &entry);
  if (rc == ARCHIVE_EOF) return std::optional<ArchiveEntry>();
  if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) return last_error();

  ArchiveEntry out;
  const char* name = archive_entry_pathname_utf8(entry);
  if (name == nullptr) name = archive_entry_pathname(entry);
  if (name != nullptr) out.name = name;
  out.permissions = static_cast<uint32_t>(archive_entry_perm(entry)) & 07777;
  if (archive_entry_mtime_is_set(entry)) out.modified_unix = archive_entry_mtime(entry);
  if (archive_entry_hardlink(entry) != nullptr) {
    out.type = ArchiveEntryType::Hardlink;
  } else {
    switch (archive_entry_filetype(entry)) {
      case AE_IFREG:
        out.type = ArchiveEntryType::File;
        break;
      case AE_IFDIR:
        out.type = ArchiveEntryType::Directory;
        break;
      case AE_IFLNK:
        out.type = ArchiveEntryType::Symlink;
        break;
      default:
        out.type = ArchiveEntryType::Other;
        break;
    }
  }
  return std::optional<ArchiveEntry>(std::move(out));
}

Status ZipArchive::read_data(const std::function<Status(std::string_view)>& sink) {
  while (true) {
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    int rc = archive_read_data_block(handle_.get(), &block, &size, &offset);
    if (rc == ARCHIVE_EOF) return ok_status();
    if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) return last_error();
    if (size > 0) LAUNCHER_TRY(sink(std::string_view(static_cast<const char*>(block), size)));
  }
}

}  // namespace launcher::game
