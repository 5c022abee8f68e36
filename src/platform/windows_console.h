// The console half of the Windows host (windows_console.cpp); windows.cpp
// puts these into the host's function table.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace pelk::windows {

void console_out(Platform* self, uint8_t ch, bool standard);
int key_in(Platform* self);
void error_out(Platform* self, const char* text);

// Flushes console output; gives the system's error code of the first write
// to standard output that failed since the start, 0 when none did.
unsigned long console_flush();

// Flushes console output and puts the console's modes back.
void console_exit();

}  // namespace pelk::windows
