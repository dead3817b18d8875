// The answer to one front-end call and the one-shot channel that carries it.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace launcher::desktop {

// ok: `text` is the compact JSON of the result ("null" for none).
// failure: `text` is the error text; the page receives it as a JSON string.
struct Answer {
  bool ok = false;
  std::string text;

  static Answer value(std::string json_text) { return {true, std::move(json_text)}; }
  static Answer null() { return {true, "null"}; }
  static Answer error(std::string message) { return {false, std::move(message)}; }

  friend bool operator==(const Answer&, const Answer&) = default;
  // For test failures and logs: ok:<json> or err:<text>.
  friend std::ostream& operator<<(std::ostream& out, const Answer& answer) {
    return out << (answer.ok ? "ok:" : "err:") << answer.text;
  }
};

// Texts of the framework's own answers.
inline constexpr std::string_view kNoAnswerText = "the command ended without an answer";

// Answers a request exactly once. Copies share one cell: the first answer wins, a later
// one is a programming error that is reported on standard error and dropped. When the
// last copy goes away unanswered, the request is answered with kNoAnswerText, so every
// path (an early return, an exception unwinding a task) still answers.
class Responder {
 public:
  using Sink = std::function<void(Answer)>;

  Responder() = default;
  explicit Responder(Sink sink);

  // False when already answered (or empty).
  bool respond(Answer answer) const;
  bool answered() const;
  explicit operator bool() const { return cell_ != nullptr; }

 private:
  struct Cell;
  std::shared_ptr<Cell> cell_;
};

}  // namespace launcher::desktop
