#include "sync/install_file.h"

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

}  // namespace launcher::sync
