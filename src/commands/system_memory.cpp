#include "commands/system_memory.h"

#include <algorithm>

#include "platform/system_memory.h"

namespace launcher::commands {

std::uint64_t memory_mib_from_bytes(std::uint64_t total_bytes) {
  return std::max(total_bytes >> 20, kMinimumMemoryMib);
}

Result<std::string> get_system_memory_command(const desktop::CommandRequest&) {
  return std::to_string(memory_mib_from_bytes(platform::total_physical_memory_bytes()));
}

}  // namespace launcher::commands
