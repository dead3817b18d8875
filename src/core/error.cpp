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

// At most the first few hundred bytes of a received text, cut at a character's start.
std::string quoted_start(std::string_view text) {
  constexpr std::size_t kMax = 300;
  if (text.size() <= kMax) return std::string(text);
  return std::string(utf8_prefix(text, kMax)) + "…";
}

}  // namespace

Error Error::from_code(std::error_code code) {
  return Error(os_reason_text(code), code);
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

Error Error::wrap(std::string message, std::error_code code, Error cause) {
  Error e = wrap(std::move(message), std::move(cause));
  e.code_ = code;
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

bool Error::carries(std::error_code code) const {
  for (const Error* e = this; e != nullptr; e = e->cause())
    if (e->code_ == code) return true;
  return false;
}

std::string Error::reason() const {
  for (const Error* e = this; e != nullptr; e = e->cause()) {
    if (!e->code_) continue;
    const std::error_category& category = e->code_.category();
    if (category == std::generic_category() || category == std::system_category() ||
        dynamic_cast<const ReasonCategory*>(&category) != nullptr)
      return e->message_;
  }
  return {};
}

std::string Error::player_text() const {
  std::string why = reason();
  if (why.empty() || message_.find(why) != std::string::npos) return message_;
  if (message_.empty()) return why;
  return message_ + ": " + why;
}

bool Error::is_not_found() const {
  return code() == std::errc::no_such_file_or_directory;
}

std::string os_reason_text(std::error_code code) {
  if (code.category() != std::generic_category() && code.category() != std::system_category())
    return code.message();
  switch (code.value()) {
    case EPERM:
      return "операция не разрешена";
    case ENOENT:
      return "нет такого файла или папки";
    case ESRCH:
      return "нет такого процесса";
    case EINTR:
      return "вызов прерван";
    case EIO:
      return "ошибка ввода-вывода";
    case ENXIO:
      return "нет такого устройства";
    case E2BIG:
      return "слишком длинный список аргументов";
    case ENOEXEC:
      return "файл не является исполняемым";
    case EBADF:
      return "неверный дескриптор файла";
    case EAGAIN:
      return "ресурс временно недоступен";
    case ENOMEM:
      return "не хватает памяти";
    case EACCES:
      return "нет доступа";
    case EBUSY:
      return "ресурс занят";
    case EEXIST:
      return "уже существует";
    case EXDEV:
      return "файлы на разных дисках";
    case ENODEV:
      return "нет такого устройства";
    case ENOTDIR:
      return "часть пути не является папкой";
    case EISDIR:
      return "это папка";
    case EINVAL:
      return "недопустимый аргумент";
    case ENFILE:
    case EMFILE:
      return "открыто слишком много файлов";
    case ETXTBSY:
      return "файл занят";
    case EFBIG:
      return "файл слишком велик";
    case ENOSPC:
      return "на диске нет места";
    case ESPIPE:
      return "недопустимое перемещение по файлу";
    case EROFS:
      return "файловая система только для чтения";
    case EMLINK:
      return "слишком много ссылок";
    case EPIPE:
      return "канал закрыт";
    case ENAMETOOLONG:
      return "слишком длинное имя файла";
    case ENOSYS:
      return "функция не поддерживается";
    case ENOTEMPTY:
      return "папка не пуста";
    case ELOOP:
      return "слишком много символических ссылок";
    case EOPNOTSUPP:
      return "операция не поддерживается";
    case EADDRINUSE:
      return "адрес уже используется";
    case ENETDOWN:
      return "сеть не работает";
    case ENETUNREACH:
      return "сеть недоступна";
    case ECONNABORTED:
      return "соединение прервано";
    case ECONNRESET:
      return "соединение сброшено";
    case ENOBUFS:
      return "нет места в буфере";
    case ETIMEDOUT:
      return "время ожидания истекло";
    case ECONNREFUSED:
      return "в соединении отказано";
    case EHOSTUNREACH:
      return "узел недоступен";
    case EDQUOT:
      return "превышена дисковая квота";
    case ECANCELED:
      return "операция отменена";
    default:
      return code.message();
  }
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
      return "Не удалось разобрать ответ по адресу " + i + ": " + quoted_start(extra);
    case ErrorContext::FixedFileSystem:
    case ErrorContext::FixedJson:
      return i;
    case ErrorContext::Replace:
      return "Не удалось заменить " + i;
  }
  return i;
}

}  // namespace launcher
