// The eight conversion steps, in the order the driver runs them, and the
// pieces more than one step shares.
#pragma once

#include <cstdint>

#include "steps/converter.h"

namespace pelk {

void convert_system_record(Converter& c);     // SYSTEM.BBS -> PELK.SYS
void convert_caller_records(Converter& c);    // USER.BBS -> CALLER.SYS
void convert_areas(Converter& c);             // SYSTEMn.BBS -> V11AREAS.INI
void convert_scheduled_events(Converter& c);  // SCHED.BBS -> V11EVENTS.INI
void convert_batch_file(Converter& c);    // *.BAT -> PELKV12.BAT, V11PELK.INI
void convert_modem_line(Converter& c);    // PELKMDM.BBS -> V11PELK.INI
void convert_node_numbers(Converter& c);  // MAIL.SYS -> V11PELK.INI
void copy_text_files(Converter& c);       // text files under new names

// The steps in the order the driver runs them.
using Step = void (*)(Converter&);
inline constexpr Step kStepOrder[] = {
    convert_system_record,    convert_caller_records, convert_areas,
    convert_scheduled_events, convert_batch_file,     convert_modem_line,
    convert_node_numbers,     copy_text_files,
};

// v11 privilege code (signed 16 bits) to v12 level 0 to 7.
constexpr uint16_t privilege_level(int16_t v11_code) {
  switch (v11_code) {
    case -2: return 0;
    case 0: return 1;
    case 2: return 2;
    case 4: return 3;
    case 6: return 4;
    case 10: return 7;
    default: return 2;
  }
}

}  // namespace pelk
