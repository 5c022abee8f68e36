// The console half of the DOS host (dos_console.cpp); dos.cpp puts these
// into the host's function table.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace pelk::dos {

void console_out(Platform* self, uint8_t ch, bool standard);
int key_in(Platform* self);
void error_out(Platform* self, const char* text);

// Writes count bytes through the handle until all are written, DOS refuses
// or writes nothing (a full disk); gives the bytes written. Never a count of
// 0, which would cut a file at its pointer. The file writes of dos.cpp go
// through it too.
uint16_t write_handle(int16_t handle, const void* data, uint16_t count);

}  // namespace pelk::dos
