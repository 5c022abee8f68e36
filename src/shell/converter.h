// What the driver sets up once and hands to every conversion step.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "shell/paths.h"
#include "support/file_layer.h"
#include "support/memory_pool.h"

namespace pelk {

constexpr uint16_t kSlotCount = 8;

struct Converter {
  Platform* platform;
  MemoryPool pool;
  FileLayer files;
  char output_prefix[kPrefixSize];  // empty or ends in a path separator
  alignas(16) uint8_t pool_storage[kSlotCount * sizeof(FileSlot) + 64];
};

// Starts the program on an examined command line (the arguments joined by
// blanks): start-up checks, title and notice, file layer, dialogue, the eight
// steps. Gives the exit code, unless a step ended the program itself.
int run_converter(Converter& converter, const char* command_line);

// Start-up's look at the command line: 0 when it may run; otherwise prints
// the start-up message on standard output and gives 1.
int check_command_line(Platform* platform, const char* command_line);

// The output-directory dialogue followed by prefix derivation.
void ask_output_directory(Platform* platform, char* output_prefix);

}  // namespace pelk
