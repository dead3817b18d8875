// Threads whose name and stack size the caller chooses.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace launcher::platform {

// Runs `fn` on a new thread with a stack of `stack_bytes` and waits for it to end.
// The thread carries `name` as far as the OS allows (Linux keeps 15 bytes). Fails only
// when the thread cannot be started; `fn` then never runs. An exception escaping `fn`
// ends the process, as on any thread.
Status run_on_thread_with_stack(std::string_view name, std::size_t stack_bytes,
                                std::function<void()> fn);

// The calling thread's name as the OS keeps it.
std::string current_thread_name();
// The calling thread's stack size in bytes (0 when the OS cannot tell).
std::size_t current_thread_stack_size();

}  // namespace launcher::platform
