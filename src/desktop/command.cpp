#include "desktop/command.h"

#include <cstdio>
#include <mutex>

namespace launcher::desktop {

struct Responder::Cell {
  explicit Cell(Sink s) : sink(std::move(s)) {}
  ~Cell() {
    if (!done.exchange(true)) deliver(Answer::error(std::string(kNoAnswerText)));
  }
  void deliver(Answer answer) noexcept {
    try {
      if (sink) sink(std::move(answer));
    } catch (...) {
      std::fprintf(stderr, "responder: the answer could not be delivered\n");
    }
    sink = nullptr;
  }
  Sink sink;
  std::atomic<bool> done{false};
};

Responder::Responder(Sink sink) : cell_(std::make_shared<Cell>(std::move(sink))) {}

bool Responder::respond(Answer answer) const {
  if (!cell_) return false;
  if (cell_->done.exchange(true)) {
    std::fprintf(stderr, "responder: a second answer to one request was dropped\n");
    return false;
  }
  cell_->deliver(std::move(answer));
  return true;
}

bool Responder::answered() const {
  return cell_ && cell_->done.load();
}

}  // namespace launcher::desktop
