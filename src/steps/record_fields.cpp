/*
 * Turns fixed-width text and packed bit fields into the form the output records hold; the helpers
 * keep no state and leave buffer sizes to the caller.
 */
#include "steps/record_fields.h"

#include <cstring>

#include "support/paths.h"

namespace pelk {

uint16_t copy_field_text(uint8_t* dest, const uint8_t* field, uint16_t width) {
  // Width 0 still writes the terminator, so dest needs at least one byte.
  const uint16_t most = width > 0 ? static_cast<uint16_t>(width - 1) : 0;
  const void* end = std::memchr(field, 0, most);
  const uint16_t length =
      end == nullptr
          ? most
          : static_cast<uint16_t>(static_cast<const uint8_t*>(end) - field);
  std::memcpy(dest, field, length);
  dest[length] = 0;
  return length;
}

uint8_t name_checksum(const uint8_t* name) {
  uint8_t sum = 0;
  for (; *name != 0; ++name) sum = static_cast<uint8_t>(sum + *name);
  return sum;
}

uint32_t set_field(uint32_t word, uint32_t value, uint32_t mask,
                   uint16_t first_bit) {
  word &= ~(mask << first_bit);
  // Value 2 with mask 3 and first bit 2 sets 8; higher bits of value are dropped.
  return word | ((value & mask) << first_bit);
}

uint32_t set_field(uint32_t word, uint32_t value, SettingsField field) {
  return set_field(word, value, field.mask, field.first_bit);
}

void trim_trailing_separator(Platform* platform, char* text) {
  const size_t length = std::strlen(text);
  if (length >= 2 && is_path_separator(platform, text[length - 1]))
    text[length - 1] = 0;
}

}  // namespace pelk
