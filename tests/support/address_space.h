// Room for threads: tests that need thread creation to fail, for real, narrow the address
// space a process may use.
#pragma once

#include <sys/resource.h>

namespace launcher::testing {

// Lets the process use only `extra` bytes more address space than it does now. Only the soft
// limit moves; the previous one is returned for restore_address_space.
rlim_t leave_room(unsigned long long extra);
// A little more than now: small allocations still succeed, a new thread's stack does not.
inline rlim_t leave_no_room_for_threads() {
  return leave_room(2u << 20);
}
void restore_address_space(rlim_t before);

}  // namespace launcher::testing
