#include "platform/thread.h"

#include <pthread.h>

#include <utility>

#include "core/text.h"

namespace launcher::platform {
namespace {

// Linux thread names hold 15 bytes; cut before a UTF-8 continuation byte.
std::string os_thread_name(std::string_view name) {
  constexpr std::size_t kMaxBytes = 15;
  return std::string(utf8_prefix(name, kMaxBytes));
}

struct ThreadStart {
  std::string name;
  std::function<void()> fn;
};

extern "C" void* thread_trampoline(void* arg) noexcept {
  auto* start = static_cast<ThreadStart*>(arg);
  pthread_setname_np(pthread_self(), start->name.c_str());
  start->fn();
  return nullptr;
}

}  // namespace

Status run_on_thread_with_stack(std::string_view name, std::size_t stack_bytes,
                                std::function<void()> fn) {
  pthread_attr_t attr;
  if (int err = pthread_attr_init(&attr); err != 0) return Error::from_errno(err);
  int err = pthread_attr_setstacksize(&attr, stack_bytes);
  ThreadStart start{os_thread_name(name), std::move(fn)};
  pthread_t thread{};
  if (err == 0) err = pthread_create(&thread, &attr, thread_trampoline, &start);
  pthread_attr_destroy(&attr);
  if (err != 0) return Error::from_errno(err);
  pthread_join(thread, nullptr);
  return ok_status();
}

std::string current_thread_name() {
  char buffer[64] = {};
  if (pthread_getname_np(pthread_self(), buffer, sizeof buffer) != 0) return {};
  return buffer;
}

std::size_t current_thread_stack_size() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  std::size_t size = 0;
  if (pthread_attr_getstacksize(&attr, &size) != 0) size = 0;
  pthread_attr_destroy(&attr);
  return size;
}

}  // namespace launcher::platform
