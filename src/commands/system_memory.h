// The machine's memory for the front end's memory setting.
#pragma once

#include <cstdint>
#include <string>

#include "core/error.h"
#include "desktop/app.h"

namespace launcher::commands {

// The answer never goes below this.
inline constexpr std::uint64_t kMinimumMemoryMib = 2048;

// Total bytes in whole MiB, raised to kMinimumMemoryMib.
std::uint64_t memory_mib_from_bytes(std::uint64_t total_bytes);

// "get_system_memory": the total physical memory in MiB; never fails.
Result<std::string> get_system_memory_command(const desktop::CommandRequest& request);

}  // namespace launcher::commands
