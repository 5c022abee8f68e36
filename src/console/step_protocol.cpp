// The frame of every conversion step: header, question, closing lines.
#include "console/step_protocol.h"

#include "console/console.h"

namespace pelk {

void print_step_header(Platform* platform, const char* const* lines,
                       uint16_t count) {
  standard_output(platform, "\r\n");
  standard_output(
      platform,
      "+-----------------------------------------------------------\r\n");
  // Through "%s" so that a description line is never read as a format.
  for (uint16_t i = 0; i < count; ++i)
    standard_output(platform, "%s\r\n", lines[i]);
}

int16_t ask_do_this(Platform* platform) {
  return ask_yes_no(platform, "Do you want to do this");
}

void print_closing_lines(Platform* platform) {
  standard_output(platform, "\r\n\r\n");
}

}  // namespace pelk
