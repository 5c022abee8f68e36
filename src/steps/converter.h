// What the program's top sets up once and hands to every conversion step.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "support/file_layer.h"
#include "support/memory_pool.h"

namespace pelk {

constexpr uint16_t kSlotCount = 8;    // buffered file slots of the file layer
constexpr uint16_t kPrefixSize = 80;  // the output prefix area

struct Converter {
  Platform* platform;
  MemoryPool pool;
  FileLayer files;
  char output_prefix[kPrefixSize];  // empty or ends in a path separator
  alignas(16) uint8_t pool_storage[kSlotCount * sizeof(FileSlot) + 64];
};

}  // namespace pelk
