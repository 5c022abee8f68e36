/*
 * Checks a pool that hands out blocks from storage its caller supplies, moving forward through it
 * as used grows. pool_init has to come first to tie the pool to its storage; pool_take then starts
 * each block on an aligned address and gives null when the rest is too small. The tests read the
 * pool's own fields to see that a refusal leaves it as it was.
 */
#include "support/memory_pool.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

namespace pelk {
namespace {

constexpr uint32_t kAlign = alignof(std::max_align_t);

TEST(MemoryPool, GivesAlignedNonOverlappingBlocksInsideStorage) {
  alignas(std::max_align_t) static uint8_t storage[256];
  MemoryPool pool;
  pool_init(pool, storage, sizeof storage);

  uint8_t* first = static_cast<uint8_t*>(pool_take(pool, 3));
  uint8_t* second = static_cast<uint8_t*>(pool_take(pool, 5));
  uint8_t* third = static_cast<uint8_t*>(pool_take(pool, 1));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(third, nullptr);
  for (uint8_t* p : {first, second, third}) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % kAlign, 0u);
    EXPECT_GE(p, storage);
    EXPECT_LT(p, storage + sizeof storage);
  }
  EXPECT_EQ(first, storage);
  EXPECT_GE(second, first + 3);
  EXPECT_GE(third, second + 5);
  // Padding comes before a block, not after it: with an alignment of 16 the blocks start at 0, 16
  // and 32, and used ends at 33.
  EXPECT_EQ(pool.used, static_cast<uint32_t>(third + 1 - storage));
}

TEST(MemoryPool, RefusalChangesNothing) {
  alignas(std::max_align_t) static uint8_t storage[4 * kAlign];
  MemoryPool pool;
  pool_init(pool, storage, sizeof storage);
  ASSERT_NE(pool_take(pool, 1), nullptr);
  const uint32_t used = pool.used;

  // What is left after alignment is 3 * kAlign bytes.
  EXPECT_EQ(pool_take(pool, 3 * kAlign + 1), nullptr);
  // In 32 bits, 16 + UINT32_MAX comes out as 15, which would seem to fit.
  EXPECT_EQ(pool_take(pool, UINT32_MAX), nullptr);  // no wrap-around
  EXPECT_EQ(pool.used, used);
  EXPECT_EQ(pool.base, storage);
  EXPECT_EQ(pool.size, sizeof storage);

  // The exact rest is still there after the refusals.
  EXPECT_EQ(pool_take(pool, 3 * kAlign), storage + kAlign);
  EXPECT_EQ(pool.used, sizeof storage);
  EXPECT_EQ(pool_take(pool, 1), nullptr);
  EXPECT_EQ(pool.used, sizeof storage);
}

TEST(MemoryPool, PoolWithoutStorageRefuses) {
  MemoryPool pool;
  // The size is not zero, so the refusal comes from the null storage alone.
  pool_init(pool, nullptr, 64);
  EXPECT_EQ(pool_take(pool, 1), nullptr);
  EXPECT_EQ(pool.used, 0u);
}

}  // namespace
}  // namespace pelk
