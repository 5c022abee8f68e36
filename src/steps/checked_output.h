// An output text file written through the file layer, remembering whether
// every write was accepted whole, so the step can tell the operator when the
// file did not reach the disk.
#pragma once

#include <cstdint>

#include "support/file_layer.h"
#include "support/format.h"

namespace pelk {

struct CheckedOutput {
  FileLayer* files;
  int16_t handle;    // -1 when the create failed
  bool short_write;  // some write accepted fewer bytes than it was given
};

inline CheckedOutput checked_output(FileLayer& files, int16_t handle) {
  return CheckedOutput{&files, handle, false};
}

// Bytes into a file with one write, noting a short write.
inline void put_bytes(CheckedOutput& out, const void* bytes, uint16_t length) {
  if (file_write(*out.files, out.handle, bytes, length) != length)
    out.short_write = true;
}

// Format into a file: formats into an area of the formatter's size, then
// writes the text with one write, noting a short write.
template <typename... Values>
void put_format(CheckedOutput& out, const char* format,
                const Values&... values) {
  char area[kFormatCap + 1];
  const uint16_t length = format_text(area, format, values...);
  if (write_text(*out.files, out.handle, area) != length)
    out.short_write = true;
}

// Closes the file. Gives true when it was created, every write went through
// and the close wrote out its last buffer.
inline bool close_checked(CheckedOutput& out) {
  const bool written_out = file_close(*out.files, out.handle) == 1;
  return out.handle != -1 && !out.short_write && written_out;
}

}  // namespace pelk
