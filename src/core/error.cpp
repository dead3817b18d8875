#include "core/error.h"

#include <cerrno>

#if __has_include(<execinfo.h>)
#include <execinfo.h>
#define LAUNCHER_HAVE_BACKTRACE 1
#endif

#include "core/text.h"

namespace launcher {

namespace {

std::vector<void*> take_trace() {
#ifdef LAUNCHER_HAVE_BACKTRACE
  void* frames[32];
  int n = ::backtrace(frames, 32);
  if (n > 1) return std::vector<void*>(frames + 1, frames + n);
#endif
  return {};
}

}  // namespace

Error Error::from_code(std::error_code code) { return Error(code.message(), code); }

Error Error::from_errno(int err) { return from_code(std::error_code(err, std::generic_category())); }

Error Error::wrap(std::string message, Error cause) {
  Error e(std::move(message));
  e.cause_ = std::make_shared<const Error>(std::move(cause));
  e.trace_ = take_trace();
  return e;
}

std::error_code Error::code() const {
  std::error_code found = code_;
  for (const Error* e = cause(); e != nullptr; e = e->cause()) {
    if (e->code_) found = e->code_;
  }
  return found;
}

std::string Error::full_text() const {
  std::string out = message_;
  for (const Error* e = cause(); e != nullptr; e = e->cause()) {
    if (e->message_.empty()) continue;
    if (!out.empty()) out += ": ";
    out += e->message_;
  }
  return out;
}

bool Error::is_not_found() const {
  return code() == std::errc::no_such_file_or_directory;
}

std::string path_display(const std::filesystem::path& path) {
  return utf8_lossy(path.native());
}

std::string error_context_message(ErrorContext context, std::string_view item,
                                  std::string_view extra) {
  std::string i(item);
  switch (context) {
    case ErrorContext::Open: return "Cannot open " + i;
    case ErrorContext::Create: return "Cannot create " + i;
    case ErrorContext::Write: return "Cannot write " + i;
    case ErrorContext::Read: return "Cannot read " + i;
    case ErrorContext::Metadata: return "Cannot read the metadata of " + i;
    case ErrorContext::Remove: return "Cannot remove " + i;
    case ErrorContext::StaleJar: return "Cannot delete the stale jar " + i;
    case ErrorContext::Move: return "Cannot move the downloaded file onto " + i;
    case ErrorContext::NativesArchive: return "Cannot read the natives archive " + i;
    case ErrorContext::RuntimeArchive: return "Cannot read the Java runtime archive " + i;
    case ErrorContext::Pattern: return "Invalid file pattern " + i;
    case ErrorContext::StateParse: return "Cannot parse the sync state " + i;
    case ErrorContext::Request: return "Request to " + i + " failed";
    case ErrorContext::AssemblyRequest: return "Assembly list request to " + i + " failed";
    case ErrorContext::StatusProbe: return "Status probe of " + i + " failed";
    case ErrorContext::RuntimeRequest: return "Java runtime download from " + i + " failed";
    case ErrorContext::JsonBody: return "Cannot read the JSON answer of " + i;
    case ErrorContext::JsonParse:
      return "Cannot parse the answer of " + i + ": " + std::string(extra);
    case ErrorContext::FixedFileSystem:
    case ErrorContext::FixedJson: return i;
    case ErrorContext::Replace: return "Cannot replace " + i;
  }
  return i;
}

}  // namespace launcher
