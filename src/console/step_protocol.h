// The frame every conversion step presents itself in.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace pelk {

// CR LF, the rule line, then each description line followed by CR LF,
// through standard formatted output. An empty line is given as "".
void print_step_header(Platform* platform, const char* const* lines,
                       uint16_t count);

template <uint16_t N>
void print_step_header(Platform* platform, const char* const (&lines)[N]) {
  print_step_header(platform, lines, N);
}

// "Do you want to do this [y,n]: ". Gives 1 for yes, 0 for no.
int16_t ask_do_this(Platform* platform);

// The closing lines of a step that completed: CR LF CR LF.
void print_closing_lines(Platform* platform);

}  // namespace pelk
