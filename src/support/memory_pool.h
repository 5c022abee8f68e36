// The program's memory pool: one fixed arena handed out front to back and
// never given back. The file layer takes its slot table from it at set-up.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pelk {

struct MemoryPool {
  uint8_t* base;
  uint32_t size;
  uint32_t used;
};

// Makes a pool over the given storage.
void pool_init(MemoryPool& pool, void* storage, uint32_t size);

// Gives bytes (aligned for any plain struct) from the pool, or nullptr when
// it cannot hold them; a refusal changes nothing.
void* pool_take(MemoryPool& pool, uint32_t bytes);

}  // namespace pelk
