// One downloaded file's blocking write (side file, SHA-256 check, move into place) as a
// unit of work for the runtime's blocking pool, so the install step's threads never block
// on the disk.
#pragma once

#include <filesystem>
#include <future>
#include <string>

#include "core/error.h"
#include "desktop/runtime.h"

namespace launcher::flows {

// Everything the write needs; the task owns it.
struct VerifiedFileTask {
  std::filesystem::path target;
  std::string label;     // names the file in a checksum mismatch
  std::string expected;  // SHA-256 as hex text; empty: no check
  std::string bytes;     // the content, released by the run
};

// Writes the file; the result is write_verified_file's, unchanged.
Status run_verified_file_task(VerifiedFileTask task);

// Runs the task once on the blocking pool; the future gives its result.
std::future<Status> start_verified_file_task(desktop::Runtime& runtime, VerifiedFileTask task);

}  // namespace launcher::flows
