#include "sync/verified_write.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <utility>

#include "core/text.h"

namespace launcher::sync {

namespace fs = std::filesystem;

fs::path side_file_path(const fs::path& destination) {
  fs::path side = destination;
  side += std::string(kSideFileSuffix);
  return side;
}

Result<VerifiedFileWriter> VerifiedFileWriter::open(const fs::path& destination, DigestKind kind) {
  const fs::path parent = destination.parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    fs::create_directories(parent, ec);
    LAUNCHER_TRY(with_error_context(status_from(ec), ErrorContext::Create, parent));
  }
  VerifiedFileWriter writer;
  writer.destination_ = destination;
  writer.side_ = side_file_path(destination);
  errno = 0;
  writer.file_ = open_file(writer.side_, "wb");
  if (!writer.file_)
    return with_error_context(Status(Error::from_errno(errno != 0 ? errno : EIO)),
                              ErrorContext::Write, writer.side_)
        .error();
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
    std::error_code ec;
    fs::remove(side_, ec);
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
      discard();
      return Error(name + " скачанного файла " + std::string(label) +
                   " не совпадает с ожидаемым (ожидался " + std::string(expected) + ", получен " +
                   actual + ")");
    }
  }
  std::error_code ec;
  fs::rename(side_, destination_, ec);
  if (ec) {
    std::error_code exists_ec;
    if (fs::exists(fs::symlink_status(destination_, exists_ec))) {
      std::error_code remove_ec;
      fs::remove(destination_, remove_ec);
      LAUNCHER_TRY(with_error_context(status_from(remove_ec), ErrorContext::Remove, destination_));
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
