// One planned file made present and correct: kept, accepted from its record, proven by
// hashing, or downloaded with up to three attempts. A download streams into a side file
// that is hashed as it is written and renamed onto the file only when verified, so the
// file never holds a partial or wrong body.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "core/error.h"
#include "desktop/app.h"
#include "flows/cancellation.h"
#include "flows/file_download.h"
#include "platform/http_client.h"
#include "sync/install_file.h"

namespace launcher::flows {

struct StepLimits {
  DownloadLimits download;
  int attempts = 3;
  // The pause after failed attempt n is n times this.
  std::chrono::milliseconds pause_unit = std::chrono::milliseconds(900);
  // Longest wait for hashing a present file on the blocking pool.
  std::chrono::milliseconds hash_deadline = std::chrono::seconds(180);
};

// A file that its metadata alone settles (`assessment` is sync::assess_planned_file of it):
// an install-once file that is present (kept), or a file unchanged since the last run.
// Writes the step's log line and answers the outcome, taking the file; none, leaving the
// file as it was, when it needs hashing or a download. Touches no file, so the download
// stage runs it on its own thread.
std::optional<sync::InstallOutcome> settle_from_metadata(sync::PlannedFile& file,
                                                         const sync::Assessment& assessment);

// Retry events go to `app` at `start_percent`. A raised `cancel` ends the step at its
// next wait with an error.
Result<sync::InstallOutcome> install_step_with_retries(sync::PlannedFile file,
                                                       const desktop::AppHandle& app,
                                                       const platform::HttpClient& client,
                                                       std::uint8_t start_percent,
                                                       const StepLimits& limits = {},
                                                       const Cancellation* cancel = nullptr);

}  // namespace launcher::flows
