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

Error Error::from_code(std::error_code code) {
  return Error(code.message(), code);
}

Error Error::from_errno(int err) {
  return from_code(std::error_code(err, std::generic_category()));
}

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
    case ErrorContext::Open:
      return "Не удалось открыть " + i;
    case ErrorContext::Create:
      return "Не удалось создать " + i;
    case ErrorContext::Write:
      return "Не удалось записать " + i;
    case ErrorContext::Read:
      return "Не удалось прочитать " + i;
    case ErrorContext::Metadata:
      return "Не удалось прочитать сведения о файле " + i;
    case ErrorContext::Remove:
      return "Не удалось удалить " + i;
    case ErrorContext::StaleJar:
      return "Не удалось удалить устаревший jar-файл " + i;
    case ErrorContext::Move:
      return "Не удалось переместить скачанный файл в " + i;
    case ErrorContext::NativesArchive:
      return "Не удалось прочитать архив нативных библиотек " + i;
    case ErrorContext::RuntimeArchive:
      return "Не удалось прочитать архив среды Java " + i;
    case ErrorContext::Pattern:
      return "Неверный шаблон файлов " + i;
    case ErrorContext::StateParse:
      return "Не удалось разобрать состояние синхронизации " + i;
    case ErrorContext::Request:
      return "Не удалось выполнить запрос по адресу " + i;
    case ErrorContext::AssemblyRequest:
      return "Не удалось запросить список сборок по адресу " + i;
    case ErrorContext::StatusProbe:
      return "Не удалось опросить статус сервера " + i;
    case ErrorContext::RuntimeRequest:
      return "Не удалось скачать среду Java по адресу " + i;
    case ErrorContext::JsonBody:
      return "Не удалось прочитать ответ JSON по адресу " + i;
    case ErrorContext::JsonParse:
      return "Не удалось разобрать ответ по адресу " + i + ": " + std::string(extra);
    case ErrorContext::FixedFileSystem:
    case ErrorContext::FixedJson:
      return i;
    case ErrorContext::Replace:
      return "Не удалось заменить " + i;
  }
  return i;
}

}  // namespace launcher
