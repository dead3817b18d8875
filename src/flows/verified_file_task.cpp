#include "flows/verified_file_task.h"

#include <utility>

#include "sync/verified_write.h"

namespace launcher::flows {

Status run_verified_file_task(VerifiedFileTask task) {
  return sync::write_verified_file(task.target, task.label, task.expected, std::move(task.bytes));
}

std::future<Status> start_verified_file_task(desktop::Runtime& runtime, VerifiedFileTask task) {
  return runtime.spawn_blocking(
      [task = std::move(task)]() mutable { return run_verified_file_task(std::move(task)); });
}

}  // namespace launcher::flows
