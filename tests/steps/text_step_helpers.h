// Small helpers for the tests of the text conversions (batch file, modem
// line, node numbers, text files).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "doubles/memory_platform.h"

namespace pelk::test {

inline std::string blanks(size_t n) {
  return std::string(n, ' ');
}

// The recorded calls that begin with prefix, in order.
inline std::vector<std::string> calls_starting(const MemoryPlatform& mp,
                                               const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& call : mp.calls)
    if (call.rfind(prefix, 0) == 0) found.push_back(call);
  return found;
}

// The 1-based number of the first recorded call that begins with prefix, as
// fail_call counts it; 0 when there is none. Valid for a platform whose
// calls were recorded from its start.
inline uint32_t call_number(const MemoryPlatform& mp,
                            const std::string& prefix) {
  for (size_t i = 0; i < mp.calls.size(); ++i)
    if (mp.calls[i].rfind(prefix, 0) == 0) return static_cast<uint32_t>(i + 1);
  return 0;
}

}  // namespace pelk::test
