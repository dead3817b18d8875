#include "flows/download_stage.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <future>
#include <mutex>
#include <optional>

#include "shell/log.h"
#include "shell/progress.h"
#include "sync/plan.h"

namespace launcher::flows {
namespace {

using sync::InstallOutcome;
using sync::OutcomeKind;
using sync::PlannedFile;

// What the running steps hand back; the stage reads it on its own thread only.
struct StageChannel {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Result<InstallOutcome>> finished;
  Cancellation cancel;
};

Result<InstallOutcome> run_step_guarded(PlannedFile file, const desktop::AppHandle& app,
                                        const platform::HttpClient& client,
                                        std::uint8_t start_percent, const StepLimits& limits,
                                        const Cancellation& cancel) {
  const std::string path = file.relative_path;
  try {
    return install_step_with_retries(std::move(file), app, client, start_percent, limits, &cancel);
  } catch (const std::exception& e) {
    return Error("Установка файла " + path + " прервана ошибкой: " + e.what());
  } catch (...) {
    return Error("Установка файла " + path + " прервана ошибкой");
  }
}

// Reads the files' metadata ahead of the stage, in order, on the blocking pool, so that
// the stage's thread spends its time on the reports and not waiting for the disk. The
// stage takes each answer once it is read; a file is only read here before the stage
// takes it, and only taken after it was read.
class MetadataAhead {
 public:
  MetadataAhead(const std::vector<PlannedFile>& files, desktop::Runtime& runtime)
      : files_(files), shared_(std::make_shared<Shared>(files.size())) {
    try {
      done_ = runtime.spawn_blocking([shared = shared_, &files] { read_all(*shared, files); });
    } catch (const std::exception&) {
      shared_->ended = true;  // no pool: the stage reads each file itself
    }
  }
  MetadataAhead(const MetadataAhead&) = delete;
  MetadataAhead& operator=(const MetadataAhead&) = delete;
  ~MetadataAhead() {
    shared_->stop = true;
    if (done_.valid()) done_.wait();  // it reads the stage's files: it ends first
  }

  sync::Assessment take(std::size_t index) {
    Shared& s = *shared_;
    if (s.ready.load() <= index) {
      std::unique_lock lock(s.mutex);
      s.waiting = true;
      s.changed.wait(lock, [&] { return s.ready.load() > index || s.ended.load(); });
      s.waiting = false;
    }
    if (s.ready.load() > index) return s.answers[index];
    return sync::assess_planned_file(files_[index]);
  }

 private:
  struct Shared {
    explicit Shared(std::size_t count) : answers(count) {}
    std::vector<sync::Assessment> answers;
    std::atomic<std::size_t> ready{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> ended{false};
    std::atomic<bool> waiting{false};
    std::mutex mutex;
    std::condition_variable changed;
  };

  static void read_all(Shared& s, const std::vector<PlannedFile>& files) {
    // However it ends, the stage stops waiting for it.
    struct End {
      Shared& s;
      ~End() {
        std::lock_guard lock(s.mutex);
        s.ended = true;
        s.changed.notify_all();
      }
    } end{s};
    for (std::size_t i = 0; i < files.size() && !s.stop.load(); ++i) {
      s.answers[i] = sync::assess_planned_file(files[i]);
      s.ready.store(i + 1);
      if (s.waiting.load()) {
        std::lock_guard lock(s.mutex);
        s.changed.notify_all();
      }
    }
  }

  const std::vector<PlannedFile>& files_;
  std::shared_ptr<Shared> shared_;
  std::future<void> done_;
};

class Stage {
 public:
  Stage(std::string_view label, std::vector<PlannedFile> files,
        std::shared_ptr<const platform::HttpClient> client, const desktop::AppHandle& app,
        std::uint8_t start_percent, std::uint8_t end_percent, const StepLimits& limits)
      : label_(label),
        files_(std::move(files)),
        client_(std::move(client)),
        app_(app),
        start_percent_(start_percent),
        end_percent_(end_percent),
        limits_(limits),
        channel_(std::make_shared<StageChannel>()) {}

  Result<StageResult> run() {
    const auto started = std::chrono::steady_clock::now();
    const std::string label(label_);
    result_.outcomes.reserve(files_.size());
    if (files_.empty()) {
      shell::log_line(label + ": нет файлов для проверки");
      return StageResult{};
    }
    const std::size_t limit = sync::download_parallelism();
    shell::log_line(label + ": файлов " + std::to_string(files_.size()) + ", одновременно до " +
                    std::to_string(limit));
    ahead_.emplace(files_, app_.runtime());
    LAUNCHER_TRY(fill(limit));
    while (running_ > 0) {
      Result<InstallOutcome> finished = wait_next();
      if (!finished.ok()) return stop_all(std::move(finished).error());
      report(std::move(finished).value());
      LAUNCHER_TRY(fill(limit));
    }

    const std::string elapsed = elapsed_seconds_text(std::chrono::steady_clock::now() - started);
    shell::log_line(label + ": готово " + std::to_string(files_.size()) + ", скачано " +
                    std::to_string(result_.downloaded) + ", без загрузки " +
                    std::to_string(result_.not_downloaded) + ", за " + elapsed + " с");
    shell::log_line(label + ": этап занял " + elapsed + " с");
    return std::move(result_);
  }

 private:
  // Takes the next files in order until `limit` steps run. A file that its metadata settles
  // is reported here at once: an unchanged file costs no task and no thread hand-off.
  Status fill(std::size_t limit) {
    while (next_ < files_.size() && running_ < limit) {
      PlannedFile& file = files_[next_];
      if (auto settled = settle_from_metadata(file, ahead_->take(next_))) {
        ++next_;
        report(std::move(*settled));
        continue;
      }
      LAUNCHER_TRY(start_next());
    }
    return {};
  }

  Status start_next() {
    PlannedFile file = std::move(files_[next_++]);
    auto task = [channel = channel_, file = std::move(file), client = client_, app = app_,
                 start = start_percent_, limits = limits_]() mutable {
      Result<InstallOutcome> result =
          run_step_guarded(std::move(file), app, *client, start, limits, channel->cancel);
      {
        std::lock_guard lock(channel->mutex);
        channel->finished.push_back(std::move(result));
      }
      channel->changed.notify_all();
    };
    try {
      app_.runtime().spawn(std::move(task));
    } catch (const std::exception& e) {
      return stop_all(Error(std::string("Не удалось запустить загрузку файла: ") + e.what()));
    }
    ++running_;
    return {};
  }

  Result<InstallOutcome> wait_next() {
    std::unique_lock lock(channel_->mutex);
    channel_->changed.wait(lock, [this] { return !channel_->finished.empty(); });
    Result<InstallOutcome> finished = std::move(channel_->finished.front());
    channel_->finished.pop_front();
    --running_;
    return finished;
  }

  // Tells every running step to stop and waits for them; their answers are dropped.
  Error stop_all(Error error) {
    channel_->cancel.cancel();
    while (running_ > 0) (void)wait_next();
    shell::log_line(std::string(label_) + ": остановлено: " + error.full_text());
    return error;
  }

  void report(InstallOutcome&& outcome) {
    ++done_;
    const std::size_t count = files_.size();
    const std::size_t remaining = count > done_ ? count - done_ : 0;
    const PlannedFile& file = outcome.planned_file;
    const bool last = done_ == count;
    // "Загрузка файлов: 7/10" and the file's mode, made only for the lines that are written.
    const auto lead = [&] {
      return std::string(label_) + ": " + std::to_string(done_) + "/" + std::to_string(count);
    };
    const std::string_view mode = sync::mode_word(file.install_once);
    std::optional<std::string> detail = outcome.rate_text;
    switch (outcome.kind) {
      case OutcomeKind::Unchanged:
      case OutcomeKind::Verified:
        ++result_.not_downloaded;
        if (done_ % 100 == 0 || last)
          shell::log_line(
              lead() + " без загрузки: " + file.source + ", " + std::string(mode) +
              ", без изменений: " + (outcome.kind == OutcomeKind::Unchanged ? "да" : "нет"));
        break;
      case OutcomeKind::Downloaded:
        ++result_.downloaded;
        if (done_ % 25 == 0 || last)
          shell::log_line(lead() + " скачан: " + file.source + ", " + std::string(mode));
        break;
      case OutcomeKind::Kept:
        ++result_.not_downloaded;
        detail.reset();
        shell::log_line(lead() + " оставлен: " + file.relative_path + " (" + file.source + ")");
        break;
    }
    const std::size_t n = std::max<std::size_t>(count, 1);
    const unsigned span = end_percent_ > start_percent_ ? end_percent_ - start_percent_ : 0;
    const auto percent = static_cast<std::uint8_t>(start_percent_ + span * std::min(done_, n) / n);
    std::string message;
    message.reserve(file.relative_path.size() + 64);
    message += "Файл ";
    message += std::to_string(done_);
    message += " из ";
    message += std::to_string(count);
    message += ", осталось ";
    message += std::to_string(remaining);
    message += ": ";
    message += file.relative_path;
    ProgressEvent event = new_progress_event("install", percent, std::move(message));
    event.detail = std::move(detail);
    shell::emit_progress(app_, std::move(event));
    result_.outcomes.push_back(std::move(outcome));
  }

  std::string_view label_;
  std::vector<PlannedFile> files_;
  std::shared_ptr<const platform::HttpClient> client_;
  desktop::AppHandle app_;
  std::uint8_t start_percent_;
  std::uint8_t end_percent_;
  StepLimits limits_;
  std::shared_ptr<StageChannel> channel_;
  std::optional<MetadataAhead> ahead_;  // after files_: it goes first
  std::size_t next_ = 0;
  std::size_t running_ = 0;
  std::size_t done_ = 0;
  StageResult result_;
};

}  // namespace

std::string elapsed_seconds_text(std::chrono::steady_clock::duration elapsed) {
  const double seconds = std::chrono::duration<double>(elapsed).count();
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", seconds);
  return text;
}

Result<StageResult> download_planned_files(std::string_view label, std::vector<PlannedFile> files,
                                           std::shared_ptr<const platform::HttpClient> client,
                                           const desktop::AppHandle& app,
                                           std::uint8_t start_percent, std::uint8_t end_percent,
                                           const StepLimits& limits) {
  return Stage(label, std::move(files), std::move(client), app, start_percent, end_percent, limits)
      .run();
}

}  // namespace launcher::flows
