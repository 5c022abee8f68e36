// Path separators, the option character and the copy to the first delimiter.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace pelk {

// Yes when ch equals the platform's option character (asked afresh).
bool is_option_character(Platform* platform, char ch);

// Backslash unless it is the option character; forward slash likewise.
bool is_path_separator(Platform* platform, char ch);

// dest (dest_size bytes) receives text up to, not including, the first blank,
// tab, comma, plus sign or option character, terminated; cut to fit.
void copy_to_first_delimiter(Platform* platform, char* dest, uint16_t dest_size,
                             const char* text);

}  // namespace pelk
