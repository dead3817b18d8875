// The largest single allocation made through operator new while tracking is on. The
// replacement operators live in their own file, so no caller sees them inlined.
#pragma once

#include <cstddef>

namespace launcher::flows::testing {

void start_allocation_tracking();
// Stops tracking; the largest size seen since the start.
std::size_t stop_allocation_tracking();

}  // namespace launcher::flows::testing
