// The machine's memory figures.
#pragma once

#include <cstdint>

namespace launcher::platform {

// The total physical memory in bytes; 0 when the system reports none.
std::uint64_t total_physical_memory_bytes();

}  // namespace launcher::platform
