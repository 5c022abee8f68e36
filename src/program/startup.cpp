// Start-up's look at the command line: only a stack-size request can be
// wrong on these hosts.
#include "base/ascii.h"
#include "console/console.h"
#include "program/program.h"

namespace pelk {

namespace {

constexpr uint32_t kStackSizeLimit = 65536;  // sizes must stay below this

// "=" is already behind; the request runs to the next blank or tab.
bool is_valid_stack_size(const char* request) {
  uint32_t size = 0;
  const char* s = request;
  for (; *s != '\0' && !is_blank(*s); ++s) {
    if (!is_digit(*s)) return false;
    size = size * 10 + static_cast<uint32_t>(*s - '0');
    if (size >= kStackSizeLimit) return false;
  }
  return s != request && size != 0;
}

}  // namespace

int check_command_line(Platform* platform, const char* command_line) {
  const char* s = command_line;
  while (is_blank(*s)) ++s;
  if (*s != '=') return 0;
  // A valid size is accepted; the host's stack is not ours to set.
  if (is_valid_stack_size(s + 1)) return 0;
  standard_text(platform, "Pelk: Bad stack size\r\n");
  return 1;
}

}  // namespace pelk
