/*
 * Brings one planned file to its expected content, trying the cheapest proof first: metadata, then
 * a hash of the file on disk, then a download. settle_from_metadata offers the first stage alone,
 * while install_step_with_retries goes through all three and stops at the first that yields an
 * outcome. An unreadable or mismatching file is no error here, since it just moves on to the
 * download. Hashing, attempts and pauses share one cancel token, and one start time taken at the
 * beginning feeds every reported rate.
 */
#include "flows/install_step.h"

#include <exception>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "shell/log.h"
#include "shell/progress.h"
#include "sync/hashing.h"
#include "sync/verified_write.h"

namespace launcher::flows {
namespace {

using Clock = std::chrono::steady_clock;
using sync::FileAction;
using sync::InstallOutcome;
using sync::OutcomeKind;
using sync::PlannedFile;

// Gives the log the callable shape that sync::log_attempt_failure takes, so failures recorded
// there land in the same log as the step's own lines.
void log_sink(const std::string& line) {
  shell::log_line(line);
}

// `lead` + "seed game mods/a.jar (источник optional-mod:x, в управляемом списке: да)"
std::string describe(std::string_view lead, const PlannedFile& file) {
  constexpr std::string_view kSource = " (источник ";
  constexpr std::string_view kManaged = ", в управляемом списке: ";
  std::string text;
  // The 24 spare bytes are for the mode and scope words, the spaces and the closing part. Too low
  // a guess costs only a reallocation.
  text.reserve(lead.size() + file.relative_path.size() + file.source.size() + kSource.size() +
               kManaged.size() + 24);
  text += lead;
  text += sync::mode_word(file.install_once);
  text += ' ';
  text += sync::scope_word(file.scope);
  text += ' ';
  text += file.relative_path;
  text += kSource;
  text += file.source;
  text += kManaged;
  text += file.in_managed_list ? "да" : "нет";
  text += ')';
  return text;
}

// Splits the elapsed time into whole seconds and the remainder in nanoseconds: 2.5 s becomes 2 and
// 500000000. The remainder stays below one billion, so it fits 32 bits, and the steady clock never
// runs backwards, so neither cast meets a negative value.
std::optional<std::string> rate_since(std::uint64_t bytes, Clock::time_point start) {
  const auto elapsed = Clock::now() - start;
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - secs);
  return sync::format_transfer_rate(bytes, static_cast<std::uint64_t>(secs.count()),
                                    static_cast<std::uint32_t>(nanos.count()));
}

// Every cancel exit of this step returns this one text, whichever wait it was raised in.
Error cancelled_error() {
  return Error(std::string(kDownloadCancelledText));
}

// A null token means the step cannot be cancelled.
bool is_cancelled(const Cancellation* cancel) {
  return cancel != nullptr && cancel->cancelled();
}

// True when cancelled before the pause ended.
bool pause_or_cancel(std::chrono::milliseconds pause, const Cancellation* cancel) {
  if (cancel != nullptr) return cancel->wait_for(pause);
  std::this_thread::sleep_for(pause);
  return false;
}

// The hash of the present file, computed on the blocking pool. The outer error is the
// step's own failure (time limit, failed job, cancel); the inner one is digest_file's.
Result<Result<sync::FileDigest>> hash_on_blocking_pool(const PlannedFile& file,
                                                       const desktop::AppHandle& app,
                                                       const StepLimits& limits,
                                                       const Cancellation* cancel) {
  // The job gets its own copies of the path and the digest kind, because this function may return
  // on the deadline or a cancel while the job is still running. A reference to `file` could then
  // dangle.
  std::future<Result<sync::FileDigest>> job =
      app.runtime().spawn_blocking([path = file.destination, kind = file.digest_kind()] {
        return sync::digest_file(path, kind);
      });
  // The deadline starts when the job is handed over, so time spent queued in the pool counts
  // against it too.
  const auto deadline = Clock::now() + limits.hash_deadline;
  for (;;) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero())
      return Error("Проверка файла " + file.relative_path + " не уложилась в " +
                   seconds_text(limits.hash_deadline) + " с");
    // Waits in slices of at most 50 ms so that a cancel is noticed soon even during a long hash.
    // The last slice shrinks to the time left, so the deadline is not overrun by a whole slice.
    const auto slice = std::min<Clock::duration>(left, std::chrono::milliseconds(50));
    // Readiness is tested before the cancel, so a hash that has just finished is still used.
    if (job.wait_for(slice) == std::future_status::ready) break;
    if (is_cancelled(cancel)) return cancelled_error();
  }
  // get() rethrows whatever the job threw; here it becomes an ordinary error of the step.
  try {
    return job.get();
  } catch (const std::exception& e) {
    return Error("Проверка файла " + file.relative_path + " прервана: " + e.what());
  }
}

// The outcome when the metadata settles the file (kept, or unchanged since the last run),
// with the step's log line; none when it needs hashing or a download.
std::optional<InstallOutcome> settled_outcome(const PlannedFile& file,
                                              const sync::Assessment& assessment) {
  // planned_file stays unset here, and both callers fill it in: one copies the file, the other
  // moves it.
  InstallOutcome outcome;
  switch (assessment.action) {
    case FileAction::Keep:
      shell::log_line(describe("Оставлен без проверки ", file) + ": " +
                      path_display(file.destination));
      outcome.kind = OutcomeKind::Kept;
      break;
    case FileAction::AcceptUnchanged:
      shell::log_line(describe("Без изменений с прошлой установки: ", file));
      outcome.kind = OutcomeKind::Unchanged;
      // Marks an outcome that rests on the record alone. The Unchanged that check_present_file
      // gives after hashing does not set it.
      outcome.from_record = true;
      break;
    default:
      return std::nullopt;
  }
  return outcome;
}

// What the metadata and, when needed, the hash say; none: the file must be downloaded.
Result<std::optional<InstallOutcome>> check_present_file(const PlannedFile& file,
                                                         const desktop::AppHandle& app,
                                                         const StepLimits& limits,
                                                         const Cancellation* cancel,
                                                         Clock::time_point start) {
  // Only the metadata is consulted at this point, so a kept or unchanged file never costs a hash.
  const sync::Assessment assessment = sync::assess_planned_file(file);
  if (auto settled = settled_outcome(file, assessment)) {
    settled->planned_file = file;
    return settled;
  }
  InstallOutcome outcome;
  // Keep and AcceptUnchanged have already returned above, so what is left is either Download or a
  // file that must be hashed.
  switch (assessment.action) {
    case FileAction::Download:
      if (assessment.stat.present)
        shell::log_line(describe("Нет контрольной суммы, файл скачивается заново: ", file));
      else
        shell::log_line(describe("Файла нет на диске: ", file));
      return std::optional<InstallOutcome>();
    default:
      break;
  }
  // Two layers of failure part here: a timeout, failed job or cancel leaves the function at once,
  // while a digest that could not be computed is handled below.
  LAUNCHER_TRY_ASSIGN(Result<sync::FileDigest> digest,
                      hash_on_blocking_pool(file, app, limits, cancel));
  // A file that cannot be read is logged and then downloaded again, so it does not end the step.
  if (!digest.ok()) {
    sync::log_attempt_failure(
        log_sink, "не удалось вычислить контрольную сумму: " + digest.error().full_text(),
        file.relative_path, file.url);
    shell::log_line(describe("Файл не читается, скачивается заново: ", file));
    return std::optional<InstallOutcome>();
  }
  if (digest->hex != file.expected_digest()) {
    shell::log_line(describe("Контрольная сумма не совпадает, файл скачивается заново: ", file) +
                    " <" + file.url + ">, ожидалась " + file.expected_digest() + ", получена " +
                    digest->hex);
    return std::optional<InstallOutcome>();
  }
  shell::log_line(describe(file.had_prior
                               ? "Проверен по контрольной сумме (записан прошлой установкой): "
                               : "Проверен по контрольной сумме (новая запись): ",
                           file));
  outcome.planned_file = file;
  // A matching hash counts as Unchanged if an earlier install had recorded the file, and as
  // Verified if it is new to the record.
  outcome.kind = file.had_prior ? OutcomeKind::Unchanged : OutcomeKind::Verified;
  outcome.rate_text = rate_since(digest->bytes, start);
  return std::optional<InstallOutcome>(std::move(outcome));
}

}  // namespace

// The file is moved only after settled_outcome has read it for the log line and returned an
// outcome. With none, the caller still holds it intact for the full step.
std::optional<InstallOutcome> settle_from_metadata(PlannedFile& file,
                                                   const sync::Assessment& assessment) {
  auto settled = settled_outcome(file, assessment);
  if (settled) settled->planned_file = std::move(file);
  return settled;
}

Result<InstallOutcome> install_step_with_retries(PlannedFile file, const desktop::AppHandle& app,
                                                 const platform::HttpClient& client,
                                                 std::uint8_t start_percent,
                                                 const StepLimits& limits,
                                                 const Cancellation* cancel) {
  const auto start = Clock::now();
  // An error here ends the step without a download; an empty value means the file has to be
  // fetched.
  LAUNCHER_TRY_ASSIGN(std::optional<InstallOutcome> present,
                      check_present_file(file, app, limits, cancel, start));
  if (present) return std::move(*present);

  // Captures by reference, which holds because the lambda is used only inside this call. It ties
  // the client, limits and cancel token to the fetch signature that download_planned_file expects.
  const sync::FetchFn fetch = [&](const std::string& url, const sync::ChunkSink& sink) {
    return download_to_sink(client, url, sink, limits.download, cancel);
  };
  const std::string attempt_limit = std::to_string(limits.attempts);
  // Returned as it stands only when limits.attempts is below 1 and the loop never runs.
  Error last_error("Файл " + file.relative_path + " не скачивался");
  for (int attempt = 1; attempt <= limits.attempts; ++attempt) {
    // Catches a cancel raised since the last wait, before a new request is made.
    if (is_cancelled(cancel)) return cancelled_error();
    Result<std::uint64_t> bytes = sync::download_planned_file(file, fetch);
    if (bytes.ok()) {
      InstallOutcome outcome;
      outcome.planned_file = std::move(file);
      outcome.kind = OutcomeKind::Downloaded;
      // The time runs from the start of the step, not of this attempt. If hashing took 1 s, a
      // failed attempt 5 s, the pause 0.9 s and the good attempt 3.1 s, the bytes are spread over
      // 10 s.
      outcome.rate_text = rate_since(*bytes, start);
      return outcome;
    }
    // A cancel also makes the running download fail, so it is tested first; otherwise it would be
    // logged as a failed attempt.
    if (is_cancelled(cancel)) return cancelled_error();
    const std::string message = "Не удалось скачать " + file.relative_path + " (" + file.url +
                                "): " + bytes.error().full_text();
    sync::log_attempt_failure(log_sink, message, file.relative_path, file.url);
    last_error = Error(message);
    // After the last attempt there is no retry event and no pause, and the error goes straight
    // back.
    if (attempt < limits.attempts) {
      shell::emit_progress(
          app, new_progress_event("install", start_percent,
                                  "Повторная загрузка, попытка " + std::to_string(attempt + 1) +
                                      " из " + attempt_limit + ": " + file.relative_path));
      // The pause grows with the attempt number: by default 900 ms after the first failure and
      // 1800 ms after the second, 2.7 s in all.
      if (pause_or_cancel(limits.pause_unit * attempt, cancel)) return cancelled_error();
    }
  }
  return last_error;
}

}  // namespace launcher::flows
