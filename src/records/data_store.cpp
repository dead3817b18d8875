#include "records/data_store.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <system_error>

#include "core/text.h"
#include "platform/append_file.h"
#include "platform/atomic_file.h"
#include "platform/folders.h"
#include "platform/protected_data.h"

namespace launcher {

namespace fs = std::filesystem;

namespace {

Result<fs::path> data_file_path(std::string_view file_name) {
  LAUNCHER_TRY_ASSIGN(fs::path dir, launcher_data_dir());
  return dir / file_name;
}

bool is_absent(const std::error_code& ec) {
  return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory;
}

// Files that hold a token or a password.
enum class Sealing { Plain, Sealed };

constexpr unsigned kPrivateFileMode = 0600;

Status save_text(std::string_view file_name, std::string text, Sealing sealing) {
  LAUNCHER_TRY_ASSIGN(fs::path path, data_file_path(file_name));
  // Every file here is this user's alone, not only the sealed ones.
  if (sealing == Sealing::Plain) return platform::write_file_atomic(path, text, kPrivateFileMode);
  auto sealed = platform::protect_data(text);
  // The clear text held a secret; do not leave it lying in freed memory.
  std::fill(text.begin(), text.end(), '\0');
  if (!sealed.ok()) return std::move(sealed).error();
  return platform::write_file_atomic(path, *sealed, kPrivateFileMode);
}

Result<std::string> read_whole_file(const fs::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return Error::from_errno(errno);
  std::string bytes;
  char buffer[16384];
  for (;;) {
    size_t n = std::fread(buffer, 1, sizeof buffer, file);
    bytes.append(buffer, n);
    if (n < sizeof buffer) break;
  }
  const bool failed = std::ferror(file) != 0;
  const int err = errno;
  std::fclose(file);
  if (failed) return Error::from_errno(err != 0 ? err : EIO);
  return bytes;
}

class StoreCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "data store"; }
  std::string message(int) const override { return "sealed content cannot be opened"; }
};

std::error_code unsealing_failure() {
  static const StoreCategory category;
  return std::error_code(1, category);
}

// A plain JSON record: its first character after JSON white space is "{".
bool is_plain_json_object(std::string_view bytes) {
  size_t i = bytes.find_first_not_of(" \t\n\r");
  return i != std::string_view::npos && bytes[i] == '{';
}

// The file's text; nothing when the file is absent.
Result<std::optional<std::string>> load_text(std::string_view file_name, Sealing sealing) {
  LAUNCHER_TRY_ASSIGN(fs::path path, data_file_path(file_name));
  std::error_code ec;
  (void)fs::status(path, ec);
  if (ec) return std::optional<std::string>{};
  LAUNCHER_TRY_ASSIGN(std::string bytes, read_whole_file(path));
  if (sealing == Sealing::Sealed && !is_plain_json_object(bytes)) {
    auto opened = platform::unprotect_data(bytes);
    if (!opened.ok()) {
      return Error::wrap(error_context_message(ErrorContext::Read, path_display(path)),
                         unsealing_failure(), std::move(opened).error());
    }
    bytes = std::move(*opened);
  }
  if (!utf8_valid(bytes)) {
    return Error("Файл " + path_display(path) + " не является текстом UTF-8");
  }
  return std::optional<std::string>(std::move(bytes));
}

template <typename T>
Result<std::optional<T>> load_record(std::string_view file_name, Sealing sealing) {
  LAUNCHER_TRY_ASSIGN(auto text, load_text(file_name, sealing));
  if (!text) return std::optional<T>{};
  auto record = from_json_text<T>(*text);
  if (sealing == Sealing::Sealed) std::fill(text->begin(), text->end(), '\0');
  if (!record.ok()) return std::move(record).error();
  return std::optional<T>(std::move(*record));
}

}  // namespace

Status save_settings_file(std::string_view file_name, const Settings& settings) {
  return save_text(file_name, to_json_pretty(settings), Sealing::Plain);
}

Status save_profile_file(std::string_view file_name, const UserAccount& account) {
  return save_text(file_name, to_json_pretty(account), Sealing::Plain);
}

Status save_profile_list(std::string_view file_name, const std::vector<std::string>& list) {
  return save_text(file_name, to_json_pretty(list), Sealing::Plain);
}

Status save_session_file(std::string_view file_name, const AccountSession& session) {
  return save_text(file_name, to_json_pretty(session), Sealing::Sealed);
}

Status save_credentials_file(std::string_view file_name, const SavedCredentials& credentials) {
  return save_text(file_name, to_json_pretty(credentials), Sealing::Sealed);
}

Result<std::optional<Settings>> load_settings_file(std::string_view file_name) {
  return load_record<Settings>(file_name, Sealing::Plain);
}

Result<std::optional<UserAccount>> load_account_file(std::string_view file_name) {
  return load_record<UserAccount>(file_name, Sealing::Plain);
}

Result<std::optional<std::vector<std::string>>> load_profile_list(std::string_view file_name) {
  return load_record<std::vector<std::string>>(file_name, Sealing::Plain);
}

Result<std::optional<AccountSession>> load_session_file(std::string_view file_name) {
  return load_record<AccountSession>(file_name, Sealing::Sealed);
}

Result<std::optional<SavedCredentials>> load_credentials_file(std::string_view file_name) {
  return load_record<SavedCredentials>(file_name, Sealing::Sealed);
}

namespace {

// Where the data directory is, without touching the file system.
fs::path data_dir_location() {
  const platform::UserFolders folders = platform::user_folders();
  fs::path base;
  if (folders.data) {
    base = *folders.data;
  } else if (folders.home) {
    base = *folders.home;
  }
  return base / kDataFolderName;
}

}  // namespace

Result<fs::path> launcher_data_dir() {
  fs::path dir = data_dir_location();
  // It holds the player's name, e-mail and device id: this user's alone.
  Status made = platform::ensure_private_folder(dir);
  if (!made.ok()) return Error::wrap(std::string(kDataDirErrorMessage), std::move(made).error());
  return dir;
}

bool is_unsealing_failure(const Error& error) {
  return error.carries(unsealing_failure());
}

Status remove_data_file(std::string_view file_name) {
  LAUNCHER_TRY_ASSIGN(fs::path path, data_file_path(file_name));
  std::error_code ec;
  (void)fs::symlink_status(path, ec);
  if (ec) {
    if (is_absent(ec)) return {};
    return with_error_context(Status(Error::from_code(ec)), ErrorContext::Metadata, path);
  }
  fs::remove(path, ec);
  if (ec && !is_absent(ec)) {
    return with_error_context(Status(Error::from_code(ec)), ErrorContext::Remove, path);
  }
  return {};
}

Status append_log_line(std::string_view line) {
  // The file stays open from line to line; it is opened again only when the data folder
  // in effect may have moved (tests point it elsewhere), which the watch tells without
  // working the folder out for every line.
  struct OpenLog {
    std::mutex mutex;
    platform::DataFolderWatch watch;
    platform::AppendFile file;
  };
  static OpenLog* open_log = new OpenLog();  // never freed: threads may log while the process ends
  std::lock_guard lock(open_log->mutex);
  if (open_log->watch.changed() || !open_log->file.is_open()) {
    open_log->file = platform::AppendFile();
    LAUNCHER_TRY_ASSIGN(fs::path made, launcher_data_dir());
    LAUNCHER_TRY_ASSIGN(open_log->file,
                        platform::AppendFile::open(made / kLogFileName, kPrivateFileMode));
  }
  return open_log->file.write_line(line);
}

}  // namespace launcher
