// Little-endian field access for v11 and v12 records. Records are byte
// arrays with named offsets; nothing is ever cast to a struct.
#pragma once

#include <cstdint>
#include <cstring>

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

// A whole word of 4 or 8 bytes whose first byte is its lowest, moved in one
// piece: for loops that go through a record a word at a time.
template <typename Word>
Word swap_to_little_endian(Word v) {  // its own inverse
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  if constexpr (sizeof v == 8)
    return __builtin_bswap64(v);
  else
    return __builtin_bswap32(v);
#else
  return v;
#endif
}
template <typename Word>
Word get_le_word(const uint8_t* p) {
  Word v;
  std::memcpy(&v, p, sizeof v);
  return swap_to_little_endian(v);
}
template <typename Word>
void put_le_word(uint8_t* p, Word v) {
  v = swap_to_little_endian(v);
  std::memcpy(p, &v, sizeof v);
}

}  // namespace pelk
