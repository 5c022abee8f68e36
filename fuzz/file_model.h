// The plain model that file_layer_fuzz holds the file layer to: per file the
// bytes a caller sees, per handle its logical position and access. It knows
// nothing of buffers: what a caller reads or writes happens at the position,
// and the layer's buffering must not show.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace pelk::fuzz {

struct ModelFile {
  bool exists = false;
  std::string bytes;
  bool open = false;
};

struct ModelHandle {
  int file;
  uint8_t access;  // the platform's: create gives read and write
  bool tainted;    // a write on a read-only handle: reads not modelled
  uint32_t position;
};

// A read of count bytes: what the file still has from the position, up to
// count; nothing on a write-only handle. Moves the position.
inline std::string model_read(const ModelFile& f, ModelHandle& h,
                              uint32_t count) {
  if (h.access == kAccessWrite || h.position >= f.bytes.size()) return "";
  const size_t n = std::min<size_t>(count, f.bytes.size() - h.position);
  std::string part = f.bytes.substr(h.position, n);
  h.position += static_cast<uint32_t>(n);
  return part;
}

// A write that was accepted whole lands at the position.
inline void model_write(ModelFile& f, ModelHandle& h, const std::string& src) {
  if (f.bytes.size() < h.position + src.size())
    f.bytes.resize(h.position + src.size());
  f.bytes.replace(h.position, src.size(), src);
  h.position += static_cast<uint32_t>(src.size());
}

// The line reader on the model, one byte at a time: at most size - 1 bytes
// kept, 26 skipped without counting, 13 and 141 dropped, 10 ends the line.
// Gives the result (1 when any byte other than 26 came) and the line.
inline int16_t model_read_line(const ModelFile& f, ModelHandle& h, int16_t size,
                               std::string& line) {
  line.clear();
  int16_t result = 0;
  while (size > 0 && line.size() + 1 < static_cast<size_t>(size)) {
    const std::string one = model_read(f, h, 1);
    if (one.empty()) break;
    const uint8_t ch = static_cast<uint8_t>(one[0]);
    if (ch == 26) continue;
    result = 1;
    if (ch == 13 || ch == 141) continue;
    if (ch == 10) break;
    line += one;
  }
  return result;
}

}  // namespace pelk::fuzz
