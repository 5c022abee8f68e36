// The record conversions' pure parts: each builds an output record or line
// from an input record held in memory, touching no file.
#pragma once

#include <cstdint>

#include "steps/record_layouts.h"

namespace pelk {

// The v12 system record (kSystemRecordSize bytes) from a v11 area record
// (kAreaRecordSize bytes): all zero but the quote-file position and the
// number of callers.
void build_system_record(const uint8_t* area_record, uint8_t* system_record);

// The caller settings word packed from a v11 user record.
uint32_t caller_settings(const uint8_t* user_record);

// Builds the v12 caller record in caller (kCallerRecordSize bytes) from a v11
// user record. The bytes of a text field behind its terminator are left as
// the previous record left them.
void build_caller_record(const uint8_t* user_record, uint8_t* caller);

// The line of V11EVENTS.INI for a v11 event record, without its CR LF, in a
// buffer of kEventLineSize bytes. Gives 1 for a line, 0 when the record gives
// none (not in use, or a day index outside the day table).
constexpr uint16_t kEventLineSize = 256;
int16_t build_event_line(const uint8_t* event_record, char* line);

}  // namespace pelk
