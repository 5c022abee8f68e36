// The record conversions' pure parts: each builds an output record or line
// from an input record held in memory, touching no file.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "steps/record_layouts.h"

namespace pelk {

// The v12 system record (kSystemRecordSize bytes) from a v11 area record
// (kAreaRecordSize bytes): all zero but the quote-file position and the
// number of callers.
void build_system_record(const uint8_t* area_record, uint8_t* system_record);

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

// The caller settings word packed from a v11 user record.
uint32_t caller_settings(const uint8_t* user_record);

// Builds the v12 caller record in caller (kCallerRecordSize bytes) from a v11
// user record. The bytes of a text field behind its terminator are left as
// the previous record left them.
void build_caller_record(const uint8_t* user_record, uint8_t* caller);

// The trailing-separator trim: a text of two or more characters loses its
// last character when that is a path separator.
void trim_trailing_separator(Platform* platform, char* text);

// The line of V11EVENTS.INI for a v11 event record, without its CR LF, in a
// buffer of kEventLineSize bytes. Gives 1 for a line, 0 when the record gives
// none (not in use, or a day index outside the day table).
constexpr uint16_t kEventLineSize = 256;
int16_t build_event_line(const uint8_t* event_record, char* line);

}  // namespace pelk
