// The field helpers the record conversions share: the text of a fixed-width
// field, the bit fields of a settings word, the name checksum, and the trim
// of a stored path's last separator.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "steps/record_layouts.h"

namespace pelk {

// Copies the v11 text of a field of width bytes into dest, terminator
// included; a field without a terminator gives its first width-1 bytes and
// a terminator. Bytes of dest behind the terminator are left as they are.
// Gives the length of the text copied.
uint16_t copy_field_text(uint8_t* dest, const uint8_t* field, uint16_t width);

// The low 8 bits of the sum of the codes of a terminated text.
uint8_t name_checksum(const uint8_t* name);

// The field-set rule: clears mask << first_bit in word, then ORs in
// (value & mask) << first_bit.
uint32_t set_field(uint32_t word, uint32_t value, uint32_t mask,
                   uint16_t first_bit);
uint32_t set_field(uint32_t word, uint32_t value, SettingsField field);

// The trailing-separator trim: a text of two or more characters loses its
// last character when that is a path separator.
void trim_trailing_separator(Platform* platform, char* text);

}  // namespace pelk
