// Reads a fuzz input front to back; past its end every byte reads as zero,
// so any input decodes to something.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pelk::fuzz {

struct InputReader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;

  bool done() const { return at >= size; }
  uint8_t byte() { return at < size ? data[at++] : 0; }
  // n bytes (at most 4), little-endian.
  uint32_t le(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<uint32_t>(byte()) << (8 * i);
    return v;
  }
  std::string rest() {
    const size_t from = at < size ? at : size;
    at = size;
    return std::string(reinterpret_cast<const char*>(data + from), size - from);
  }
};

}  // namespace pelk::fuzz
