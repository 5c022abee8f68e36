// Little-endian field access for v11 and v12 records. Records are byte
// arrays with named offsets; nothing is ever cast to a struct.
#pragma once

#include <cstdint>

namespace pelk {

inline uint16_t get_le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline int16_t get_le16s(const uint8_t* p) {
  return static_cast<int16_t>(get_le16(p));
}
inline uint32_t get_le32(const uint8_t* p) {
  return static_cast<uint32_t>(get_le16(p)) |
         (static_cast<uint32_t>(get_le16(p + 2)) << 16);
}
inline void put_le16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put_le32(uint8_t* p, uint32_t v) {
  put_le16(p, static_cast<uint16_t>(v));
  put_le16(p + 2, static_cast<uint16_t>(v >> 16));
}

}  // namespace pelk
