// The console half of the DOS host (dos_console.cpp); dos.cpp puts these
// into the host's function table.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace pelk::dos {

void console_out(Platform* self, uint8_t ch, bool standard);
int key_in(Platform* self);
void error_out(Platform* self, const char* text);

}  // namespace pelk::dos
