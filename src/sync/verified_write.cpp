#include "sync/verified_write.h"

#include <openssl/evp.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <random>
#include <utility>

#include "core/text.h"
#include "platform/new_file.h"
#include "platform/remove_file.h"

namespace launcher::sync {

namespace fs = std::filesystem;

namespace {

// Enough of the destination's name to tell whose side file it is, within the file
// system's name limit, cut at a character boundary.
std::string name_part(const std::string& name) {
  return std::string(utf8_prefix(name, 120));
}

std::string unique_token() {
  static std::atomic<std::uint64_t> counter{0};
  thread_local std::mt19937_64 random{std::random_device{}()};
  char text[17];
  std::snprintf(text, sizeof text, "%016llx",
                static_cast<unsigned long long>(random() ^ counter.fetch_add(1)));
  return text;
}

}  // namespace

fs::path new_side_file_path(const fs::path& destination) {
  return destination.parent_path() / (" " + name_part(destination.filename().string()) + "." +
                                      unique_token() + std::string(kSideFileSuffix));
}

bool is_side_file_name(std::string_view file_name) {
  return file_name.starts_with(' ') && file_name.ends_with(kSideFileSuffix);
}

namespace {

// The first entry on the way down to `folder` that is there but is no folder.
std::optional<fs::path> entry_in_the_way(const fs::path& folder) {
  fs::path current;
  for (const fs::path& part : folder) {
    current /= part;
    std::error_code ec;
    const fs::file_status status = fs::status(current, ec);
    if (!fs::exists(status)) return std::nullopt;
    if (!fs::is_directory(status)) return current;
  }
  return std::nullopt;
}

// Whatever is left in the way here is no file of the launcher's records (those went
// before the downloads), so it is the player's to move.
Error entry_in_the_way_error(const fs::path& entry, bool is_folder, Error cause) {
  return Error::wrap(std::string(is_folder ? "На месте файла " : "На месте папки ") +
                         path_display(entry) +
                         (is_folder ? " лежит папка с файлами, которых нет в записях лаунчера"
                                    : " лежит файл, которого нет в записях лаунчера") +
                         "; лаунчер его не удаляет: переместите или удалите его сами",
                     std::move(cause));
}

}  // namespace

Result<VerifiedFileWriter> VerifiedFileWriter::open(const fs::path& destination, DigestKind kind) {
  const fs::path parent = destination.parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) {
      Error cause = with_error_context(status_from(ec), ErrorContext::Create, parent).error();
      if (auto entry = entry_in_the_way(parent))
        return entry_in_the_way_error(*entry, false, std::move(cause));
      return cause;
    }
  }
  VerifiedFileWriter writer;
  writer.destination_ = destination;
  // An entry already there under a fresh name is someone else's: take another name.
  for (int attempt = 0; attempt < 8 && !writer.file_; ++attempt) {
    writer.side_ = new_side_file_path(destination);
    errno = 0;
    writer.file_.reset(platform::create_new_file(writer.side_));
    if (!writer.file_ && errno != EEXIST) break;
  }
  if (!writer.file_) {
    const int err = errno != 0 ? errno : EIO;
    const fs::path side = std::exchange(writer.side_, fs::path());  // not ours to remove
    return with_error_context(Status(Error::from_errno(err)), ErrorContext::Create, side).error();
  }
  writer.kind_ = kind;
  writer.digest_ = EVP_MD_CTX_new();
  if (writer.digest_ == nullptr ||
      EVP_DigestInit_ex(writer.digest_, digest_algorithm(kind), nullptr) != 1)
    return Error("Сбой вычисления " + std::string(digest_name(kind)) + " (начало)");
  return writer;
}

VerifiedFileWriter::VerifiedFileWriter(VerifiedFileWriter&& other) noexcept
    : destination_(std::move(other.destination_)),
      side_(std::move(other.side_)),
      file_(std::move(other.file_)),
      digest_(std::exchange(other.digest_, nullptr)),
      kind_(other.kind_),
      written_(other.written_) {
  other.side_.clear();
}

VerifiedFileWriter::~VerifiedFileWriter() {
  discard();
  EVP_MD_CTX_free(digest_);
}

void VerifiedFileWriter::discard() {
  file_.reset();
  if (!side_.empty()) {
    (void)platform::remove_file(side_);
    side_.clear();
  }
}

Status VerifiedFileWriter::write(std::string_view bytes) {
  if (!file_) return Error("Временный файл " + path_display(side_) + " уже закрыт");
  if (bytes.empty()) return {};
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size())
    return with_error_context(Status(Error::from_errno(errno != 0 ? errno : EIO)),
                              ErrorContext::Write, side_);
  if (EVP_DigestUpdate(digest_, bytes.data(), bytes.size()) != 1)
    return Error("Сбой вычисления " + std::string(digest_name(kind_)) + " (обработка данных)");
  written_ += bytes.size();
  return {};
}

Status VerifiedFileWriter::commit(std::string_view expected, std::string_view label) {
  Status done = finish(expected, label);
  if (!done.ok()) discard();
  return done;
}

Status VerifiedFileWriter::finish(std::string_view expected, std::string_view label) {
  if (!file_) return Error("Временный файл " + path_display(side_) + " уже закрыт");
  errno = 0;
  const int flushed = std::fflush(file_.get());
  const int flush_errno = errno;
  std::FILE* raw = file_.release();
  errno = 0;
  const int closed = std::fclose(raw);
  if (flushed != 0 || closed != 0) {
    const int err = flushed != 0 ? flush_errno : errno;
    return with_error_context(Status(Error::from_errno(err != 0 ? err : EIO)), ErrorContext::Write,
                              side_);
  }
  if (!expected.empty()) {
    const std::string name(digest_name(kind_));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(digest_, digest, &length) != 1)
      return Error("Сбой вычисления " + name + " (завершение)");
    const std::string actual = hex_lower(digest, length);
    if (actual != expected) {
      return Error(name + " скачанного файла " + std::string(label) +
                   " не совпадает с ожидаемым (ожидался " + std::string(expected) + ", получен " +
                   actual + ")");
    }
  }
  std::error_code ec;
  fs::rename(side_, destination_, ec);
  if (ec) {
    std::error_code exists_ec;
    const fs::file_status there = fs::symlink_status(destination_, exists_ec);
    if (fs::exists(there)) {
      // A file or link goes; a folder only when it is empty.
      std::error_code remove_ec;
      fs::remove(destination_, remove_ec);
      Status removed =
          with_error_context(status_from(remove_ec), ErrorContext::Remove, destination_);
      if (!removed.ok() && fs::is_directory(there))
        return entry_in_the_way_error(destination_, true, std::move(removed).error());
      LAUNCHER_TRY(std::move(removed));
    }
    ec.clear();
    fs::rename(side_, destination_, ec);
    LAUNCHER_TRY(with_error_context(status_from(ec), ErrorContext::Move, destination_));
  }
  side_.clear();  // it is the destination now
  return {};
}

Status write_verified_file(const fs::path& destination, std::string_view label,
                           std::string_view expected_sha256, std::string bytes) {
  const std::string owned = std::move(bytes);
  LAUNCHER_TRY_ASSIGN(VerifiedFileWriter writer, VerifiedFileWriter::open(destination));
  LAUNCHER_TRY(writer.write(owned));
  return writer.commit(expected_sha256, label);
}

std::optional<std::string> format_transfer_rate(std::uint64_t bytes, std::uint64_t seconds,
                                                std::uint32_t nanoseconds) {
  if (bytes == 0) return std::nullopt;
  constexpr double kMinimumSeconds = 0.001;
  constexpr double kMiB = 1024.0 * 1024.0;
  double elapsed = static_cast<double>(seconds) + static_cast<double>(nanoseconds) / 1e9;
  if (elapsed < kMinimumSeconds) elapsed = kMinimumSeconds;
  const double rate = static_cast<double>(bytes) / elapsed;
  const bool large = rate >= kMiB;
  // Whole tenths by integer formatting: a decimal comma whatever the process locale.
  const auto tenths = static_cast<std::uint64_t>(std::llround(rate / (large ? kMiB : 1024.0) * 10));
  return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10) +
         (large ? " МиБ/с" : " КиБ/с");
}

void log_attempt_failure(const LogSink& log, std::string_view message,
                         std::string_view relative_path, std::string_view url) {
  log_to(log, "попытка загрузки не удалась: " + std::string(message) + " (файл " +
                  std::string(relative_path) + ", адрес " + std::string(url) + ")");
}

}  // namespace launcher::sync
