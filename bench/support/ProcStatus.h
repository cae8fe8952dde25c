// What the kernel says of this process's memory: a kB line of
// /proc/self/status ("VmRSS", "VmHWM"), for the benches that weigh a peak.
#pragma once

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace qn::bench {

// The value of the line named field, in kB; -1 when there is none.
inline long StatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(field);
  while (std::getline(in, line))
    if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':') return std::atol(line.c_str() + n + 1);
  return -1;
}

}  // namespace qn::bench
