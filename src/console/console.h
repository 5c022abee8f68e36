// Console dialogue: the three output operations, key input, the line editor
// and the yes/no question. Nothing here touches files.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "support/format.h"

namespace pelk {

constexpr uint16_t kLineMax =
    80;  // characters the editor lets the operator type
// An answer typed into the editor and its terminator.
constexpr uint16_t kAnswerSize = kLineMax + 1;

// Direct text output: every character through direct console output.
void direct_text(Platform* platform, const char* text);

// Standard character output of a whole text (the break key may act).
void standard_text(Platform* platform, const char* text);

// Direct formatted output: format into a 300-character area, then direct text.
template <typename... Values>
void direct_output(Platform* platform, const char* format,
                   const Values&... values) {
  char area[kFormatCap + 1];
  format_text(area, format, values...);
  direct_text(platform, area);
}

// Standard formatted output: format, then standard character output.
template <typename... Values>
void standard_output(Platform* platform, const char* format,
                     const Values&... values) {
  char area[kFormatCap + 1];
  format_text(area, format, values...);
  standard_text(platform, area);
}

// Direct key input: one code 0 to 255. At end of input the program ends:
// "Pelk: end of input" on the error channel and exit code 1.
int key_input(Platform* platform);

// The line editor. buffer holds a terminated previous content (offered by the
// recall keys) and has room for at least 81 bytes, or the previous content and
// its terminator when longer. On return it holds the new line, terminated.
void edit_line(Platform* platform, char* buffer);

// Asks the question followed by " [y,n]: " until the answer begins with y or
// n (either case). Gives 1 for yes, 0 for no.
int16_t ask_yes_no(Platform* platform, const char* question);

}  // namespace pelk
