// What the program's top sets up once and hands to every conversion step.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "support/file_layer.h"
#include "support/memory_pool.h"

namespace pelk {

constexpr uint16_t kSlotCount = 8;    // buffered file slots of the file layer
constexpr uint16_t kPrefixSize = 80;  // the output prefix area
// The text-files step's copy buffer: transfers this large bypass the slot
// buffers and go to the platform whole.
constexpr uint16_t kCopyChunk = 10240;

struct Converter {
  Platform* platform;
  MemoryPool pool;
  FileLayer files;
  char output_prefix[kPrefixSize];  // empty or ends in a path separator
  // The memory pool's arena: the slot table and the room its alignment may
  // cost, fixed here so that it always fits.
  alignas(16) uint8_t pool_storage[kSlotCount * sizeof(FileSlot) + 64];
  uint8_t copy_buffer[kCopyChunk];
};

// Ends the program with the code; does not return.
inline void end_program(Converter& c, int code) {
  c.platform->exit(c.platform, code);
}

static_assert(sizeof(Converter::pool_storage) >=
                  kSlotCount * sizeof(FileSlot) + alignof(std::max_align_t),
              "the memory pool holds the file layer's slot table");

}  // namespace pelk
