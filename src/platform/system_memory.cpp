#include "platform/system_memory.h"

#include <sys/sysinfo.h>

#include <limits>

namespace launcher::platform {

std::uint64_t total_physical_memory_bytes() {
  struct sysinfo info {};
  if (::sysinfo(&info) != 0) return 0;
  const std::uint64_t unit = info.mem_unit == 0 ? 1 : info.mem_unit;
  const std::uint64_t total = info.totalram;
  if (total > std::numeric_limits<std::uint64_t>::max() / unit)
    return std::numeric_limits<std::uint64_t>::max();
  return total * unit;
}

}  // namespace launcher::platform
