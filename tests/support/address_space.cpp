#include "support/address_space.h"

#include <unistd.h>

#include <fstream>

namespace launcher::testing {

rlim_t leave_room(unsigned long long extra) {
  std::ifstream statm("/proc/self/statm");
  unsigned long long pages = 0;
  statm >> pages;
  rlimit limit{};
  ::getrlimit(RLIMIT_AS, &limit);
  const rlim_t before = limit.rlim_cur;
  limit.rlim_cur = pages * static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE)) + extra;
  ::setrlimit(RLIMIT_AS, &limit);
  return before;
}

void restore_address_space(rlim_t before) {
  rlimit limit{};
  ::getrlimit(RLIMIT_AS, &limit);
  limit.rlim_cur = before;
  ::setrlimit(RLIMIT_AS, &limit);
}

}  // namespace launcher::testing
