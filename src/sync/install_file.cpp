#include "sync/install_file.h"

#include <chrono>

#include "sync/hashing.h"
#include "sync/verified_write.h"

namespace launcher::sync {

Assessment assess_planned_file(const PlannedFile& file) {
  Assessment a;
  a.stat = platform::file_metadata(file.destination);
  if (!a.stat.present) {
    a.action = FileAction::Download;
  } else if (file.install_once) {
    a.action = FileAction::Keep;
  } else if (file.expected_digest().empty()) {
    a.action = FileAction::Download;
  } else if (a.stat.is_file &&
             is_unchanged_since_last_apply(file, a.stat.size, a.stat.modified_unix_ms.has_value(),
                                           a.stat.modified_unix_ms.value_or(0))) {
    a.action = FileAction::AcceptUnchanged;
  } else {
    a.action = FileAction::Hash;
  }
  return a;
}

Result<std::uint64_t> download_planned_file(const PlannedFile& file, const FetchFn& fetch) {
  LAUNCHER_TRY_ASSIGN(VerifiedFileWriter writer,
                      VerifiedFileWriter::open(file.destination, file.digest_kind()));
  LAUNCHER_TRY(fetch(file.url, [&writer](std::string_view chunk) { return writer.write(chunk); }));
  const std::uint64_t bytes = writer.bytes_written();
  LAUNCHER_TRY(writer.commit(file.expected_digest(), file.relative_path));
  return bytes;
}

namespace {

std::string describe(const PlannedFile& file) {
  return "файл " + std::string(scope_word(file.scope)) + " " + file.relative_path + " (" +
         std::string(mode_word(file.install_once)) +
         (file.in_managed_list ? ", в управляемом списке" : "") + ") из " + file.source;
}

std::optional<std::string> rate_since(std::uint64_t bytes,
                                      std::chrono::steady_clock::time_point start) {
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - secs);
  return format_transfer_rate(bytes, static_cast<std::uint64_t>(secs.count()),
                              static_cast<std::uint32_t>(nanos.count()));
}

}  // namespace

Result<InstallOutcome> install_planned_file(PlannedFile planned, const FetchFn& fetch,
                                            const LogSink& log) {
  const auto start = std::chrono::steady_clock::now();
  InstallOutcome out;
  out.planned_file = std::move(planned);
  const PlannedFile& file = out.planned_file;
  const Assessment a = assess_planned_file(file);
  switch (a.action) {
    case FileAction::Keep:
      log_to(log, "оставлен как есть: " + describe(file) + ", " + path_display(file.destination));
      out.kind = OutcomeKind::Kept;
      return out;
    case FileAction::AcceptUnchanged:
      log_to(log, "без изменений: " + describe(file));
      out.kind = OutcomeKind::Unchanged;
      out.from_record = true;
      return out;
    case FileAction::Hash: {
      auto digest = digest_file(file.destination, file.digest_kind());
      if (!digest.ok()) {
        log_to(log, "не удалось вычислить хеш, скачиваем заново: " + describe(file) + ": " +
                        digest.error().full_text());
      } else if (digest->hex == file.expected_digest()) {
        log_to(log, "проверен: " + describe(file));
        out.kind = file.had_prior ? OutcomeKind::Unchanged : OutcomeKind::Verified;
        out.rate_text = rate_since(digest->bytes, start);
        return out;
      } else {
        log_to(log, "хеш не совпадает: " + describe(file) + " <" + file.url + ">: ожидался " +
                        file.expected_digest() + ", получен " + digest->hex);
      }
      break;
    }
    case FileAction::Download:
      log_to(log, (a.stat.present ? "обновляется: " : "отсутствует: ") + describe(file));
      break;
  }
  LAUNCHER_TRY_ASSIGN(const std::uint64_t bytes, download_planned_file(file, fetch));
  out.kind = OutcomeKind::Downloaded;
  out.rate_text = rate_since(bytes, start);
  return out;
}

}  // namespace launcher::sync
