// What one planned file needs, judged from its metadata first, then by hashing, then
// by downloading it through a verified write. The install step (flows) makes the decision
// with its timeouts, retries and progress.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "platform/file_metadata.h"
#include "sync/plan.h"

namespace launcher::sync {

enum class OutcomeKind : std::uint8_t {
  Unchanged = 0,   // accepted from its record, or hashed and the last run recorded it
  Verified = 1,    // present and hashed correct, not recorded by the last run
  Downloaded = 2,  // fetched and written in this step
  Kept = 3,        // install-once file that is present
};

struct InstallOutcome {
  PlannedFile planned_file;
  std::optional<std::string> rate_text;
  OutcomeKind kind = OutcomeKind::Unchanged;
  bool from_record = false;  // taken by the fast test: the disk matches the prior record
};

enum class FileAction : std::uint8_t { Keep, AcceptUnchanged, Hash, Download };

struct Assessment {
  FileAction action = FileAction::Download;
  platform::FileMetadata stat;
};

// Reads metadata only, never content.
Assessment assess_planned_file(const PlannedFile& file);

// Streams a body into a sink; the sink's error stops the transfer and is returned.
using ChunkSink = std::function<Status(std::string_view)>;
using FetchFn = std::function<Status(const std::string& url, const ChunkSink& sink)>;

// One download of the file's address into its destination, verified when a digest is
// expected. Answers the byte count.
Result<std::uint64_t> download_planned_file(const PlannedFile& file, const FetchFn& fetch);

}  // namespace launcher::sync
