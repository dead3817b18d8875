// The install's download stage: one install step per planned file, a bounded number at a
// time, every finished file a progress event. A step that has to hash or download runs as
// its own task on the runtime; a file that its metadata settles is done on the stage's
// thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "desktop/app.h"
#include "flows/install_step.h"
#include "platform/http_client.h"
#include "sync/install_file.h"

namespace launcher::flows {

struct StageResult {
  std::vector<sync::InstallOutcome> outcomes;  // in the order the files finished
  std::size_t downloaded = 0;
  std::size_t not_downloaded = 0;
};

// Seconds as a decimal text, for elapsed times in log lines and messages.
std::string elapsed_seconds_text(std::chrono::steady_clock::duration elapsed);

// Runs the files in their order, at most sync::download_parallelism() at once. The first
// failing file ends the stage with its error: the other steps are told to stop and are
// waited for, so no step still writes when this returns.
Result<StageResult> download_planned_files(std::string_view label,
                                           std::vector<sync::PlannedFile> files,
                                           std::shared_ptr<const platform::HttpClient> client,
                                           const desktop::AppHandle& app,
                                           std::uint8_t start_percent, std::uint8_t end_percent,
                                           const StepLimits& limits = {});

}  // namespace launcher::flows
