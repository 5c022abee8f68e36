/*
 * Wraps memcpy in one function; the two buffers must not overlap.
 */
#include "support/byte_copy.h"

#include <cstring>

namespace pelk {

void copy_bytes(void* dest, const void* src, uint16_t count) {
  std::memcpy(dest, src, count);
}

}  // namespace pelk
