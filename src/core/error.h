// Error values with a chain of context messages.
//
// An Error holds one message, an optional code (for OS and library errors that callers
// branch on), an optional cause and a trace taken where a context was attached. The
// short text is the outermost message (what the front end sees); the full text is the
// whole chain (what the log gets).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace launcher {

// The category of codes that say why an operation failed below the program (a failed
// transfer, say), as the OS's own codes do; Error::reason() reads these and the OS's.
class ReasonCategory : public std::error_category {};

class Error {
 public:
  Error() = default;
  explicit Error(std::string message) : message_(std::move(message)) {}
  Error(std::string message, std::error_code code) : message_(std::move(message)), code_(code) {}

  // An error from the operating system or the standard library, message taken from the code.
  static Error from_code(std::error_code code);
  static Error from_errno(int err);
  // A context message wrapping `cause`; takes a trace.
  static Error wrap(std::string message, Error cause);
  // The same, carrying `code` itself (a library's own text over a detail kept as the cause).
  static Error wrap(std::string message, std::error_code code, Error cause);

  const std::string& message() const { return message_; }
  // The innermost code of the chain, if any link carries one.
  std::error_code code() const;
  const Error* cause() const { return cause_.get(); }
  const std::vector<void*>& trace() const { return trace_; }

  // Outermost message only.
  const std::string& short_text() const { return message_; }
  // Every message of the chain, outermost first, joined by ": ".
  std::string full_text() const;
  // Why it failed, as the system said it: the message of the outermost link whose code is
  // the OS's or of a ReasonCategory (a failed transfer); empty when no link has one.
  std::string reason() const;
  // What a player reads: the outermost message, followed by the reason when the message
  // does not already say it ("cannot remove X: access denied").
  std::string player_text() const;

  // True when any link of the chain carries `code` itself.
  bool carries(std::error_code code) const;

  // True when the innermost code says "no such file or directory".
  bool is_not_found() const;

 private:
  std::string message_;
  std::error_code code_;
  std::shared_ptr<const Error> cause_;
  std::vector<void*> trace_;
};

// Result<T>: a value or an Error.
template <typename T>
class [[nodiscard]] Result {
 public:
  using value_type = T;

  template <typename U = T, typename = std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                                        !std::is_same_v<std::decay_t<U>, Error> &&
                                                        !std::is_same_v<std::decay_t<U>, Result>>>
  Result(U&& value) : data_(std::in_place_index<0>, std::forward<U>(value)) {}
  Result(Error error) : data_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return data_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(data_); }
  const T& value() const& { return std::get<0>(data_); }
  T&& value() && { return std::get<0>(std::move(data_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  Error& error() & { return std::get<1>(data_); }
  const Error& error() const& { return std::get<1>(data_); }
  Error&& error() && { return std::get<1>(std::move(data_)); }

  template <typename U>
  T value_or(U&& fallback) const& {
    return ok() ? value() : static_cast<T>(std::forward<U>(fallback));
  }

 private:
  std::variant<T, Error> data_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  using value_type = void;
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  void value() const {}

  Error& error() & { return *error_; }
  const Error& error() const& { return *error_; }
  Error&& error() && { return std::move(*error_); }

 private:
  std::optional<Error> error_;
};

using Status = Result<void>;

inline Status ok_status() {
  return Status{};
}

// Context templates for with_error_context. Each names one item (a path, URL,
// pattern or address) or, for the Fixed* kinds, carries a caller's fixed text.
enum class ErrorContext {
  Open,
  Create,
  Write,
  Read,
  Metadata,
  Remove,
  StaleJar,
  Move,
  NativesArchive,
  RuntimeArchive,
  Pattern,
  StateParse,
  Request,
  AssemblyRequest,
  StatusProbe,
  RuntimeRequest,
  JsonBody,
  JsonParse,  // item: URL; extra: the received text
  FixedFileSystem,
  FixedJson,
  Replace,  // item: the file a whole-file write replaces
};

// Builds the message of a context; called only on failure.
std::string error_context_message(ErrorContext context, std::string_view item,
                                  std::string_view extra = {});
// The display form of a path: UTF-8 text, invalid sequences replaced.
std::string path_display(const std::filesystem::path& path);

namespace detail {
inline std::string context_item(std::string_view s) {
  return std::string(s);
}
inline std::string context_item(const std::string& s) {
  return s;
}
inline std::string context_item(const char* s) {
  return s;
}
inline std::string context_item(const std::filesystem::path& p) {
  return path_display(p);
}
}  // namespace detail

// A success passes unchanged; a failure becomes a WrappedError-style Error whose
// message comes from the context template and the item, with the old error as cause.
template <typename T, typename Item>
Result<T> with_error_context(Result<T> result, ErrorContext context, const Item& item) {
  if (result.ok()) return result;
  return Error::wrap(error_context_message(context, detail::context_item(item)),
                     std::move(result).error());
}

template <typename T, typename Item>
Result<T> with_error_context(Result<T> result, ErrorContext context, const Item& item,
                             std::string_view extra) {
  if (result.ok()) return result;
  return Error::wrap(error_context_message(context, detail::context_item(item), extra),
                     std::move(result).error());
}

// Wraps an error with a plain message of the caller's own.
template <typename T>
Result<T> with_message(Result<T> result, std::string_view message) {
  if (result.ok()) return result;
  return Error::wrap(std::string(message), std::move(result).error());
}

// The operating system's reason for an error code, in the player's language; the code's own
// message for codes of other kinds.
std::string os_reason_text(std::error_code code);

// Helpers for an std::error_code-reporting call: Status from an error code.
inline Status status_from(std::error_code ec) {
  if (!ec) return {};
  return Error::from_code(ec);
}

}  // namespace launcher

#define LAUNCHER_CONCAT_INNER(a, b) a##b
#define LAUNCHER_CONCAT(a, b) LAUNCHER_CONCAT_INNER(a, b)

// Returns the error of a failed Result/Status from the enclosing function.
#define LAUNCHER_TRY(expr)                                                          \
  do {                                                                              \
    auto launcher_try_result_ = (expr);                                             \
    if (!launcher_try_result_.ok()) return std::move(launcher_try_result_).error(); \
  } while (false)

// `LAUNCHER_TRY_ASSIGN(auto x, expr);` declares/assigns the value or returns the error.
#define LAUNCHER_TRY_ASSIGN(lhs, expr) \
  LAUNCHER_TRY_ASSIGN_IMPL(LAUNCHER_CONCAT(launcher_try_, __LINE__), lhs, expr)
#define LAUNCHER_TRY_ASSIGN_IMPL(tmp, lhs, expr) \
  auto tmp = (expr);                             \
  if (!tmp.ok()) return std::move(tmp).error();  \
  lhs = std::move(tmp).value()
