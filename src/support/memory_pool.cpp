/*
 * Taking a block only moves the used mark forward.
 */
#include "support/memory_pool.h"

namespace pelk {

void pool_init(MemoryPool& pool, void* storage, uint32_t size) {
  pool.base = static_cast<uint8_t*>(storage);
  pool.size = size;
  pool.used = 0;
}

void* pool_take(MemoryPool& pool, uint32_t bytes) {
  constexpr uint32_t kAlign = alignof(std::max_align_t);
  const uint32_t start = (pool.used + kAlign - 1) / kAlign * kAlign;
  // Testing start first keeps the subtraction from wrapping when rounding up has passed the pool's
  // end.
  if (pool.base == nullptr || start > pool.size || bytes > pool.size - start)
    return nullptr;
  pool.used = start + bytes;
  return pool.base + start;
}

}  // namespace pelk
