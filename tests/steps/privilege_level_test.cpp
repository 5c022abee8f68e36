/*
 * Checks privilege_level for every 16-bit code against a table of six pairs; a code without a pair
 * must give 2.
 */
#include <gtest/gtest.h>

#include "steps/steps.h"

namespace pelk {
namespace {

TEST(PrivilegeLevel, MapsSixCodesAndEveryOtherToTwo) {
  const int16_t mapped[][2] = {{-2, 0}, {0, 1}, {2, 2},
                               {4, 3},  {6, 4}, {10, 7}};
  // The counter is wider than int16_t, which could never pass 32767 to end the loop.
  for (int32_t code = -32768; code <= 32767; ++code) {
    uint16_t expected = 2;
    for (const auto& m : mapped)
      if (m[0] == code) expected = static_cast<uint16_t>(m[1]);
    ASSERT_EQ(privilege_level(static_cast<int16_t>(code)), expected)
        << "code " << code;
  }
}

}  // namespace
}  // namespace pelk
