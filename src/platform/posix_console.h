// The console half of the POSIX host (posix_console.cpp); posix.cpp puts
// these into the host's function table.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace pelk::posix {

void console_out(Platform* self, uint8_t ch, bool standard);
int key_in(Platform* self);
void error_out(Platform* self, const char* text);

// Flushes console output; gives the errno of the first write to standard
// output that failed since the start, 0 when none did.
int console_flush();

// Flushes console output and puts the terminal's modes back.
void console_exit();

}  // namespace pelk::posix
