// The console output operations, key input and the yes/no question.
#include "console/console.h"

#include "base/ascii.h"

namespace pelk {

void direct_text(Platform* platform, const char* text) {
  for (const char* s = text; *s != '\0'; ++s)
    platform->console_out(platform, static_cast<uint8_t>(*s), false);
}

void standard_text(Platform* platform, const char* text) {
  for (const char* s = text; *s != '\0'; ++s)
    platform->console_out(platform, static_cast<uint8_t>(*s), true);
}

int key_input(Platform* platform) {
  const int key = platform->key_in(platform);
  if (key < 0) {
    // Waiting for keys that can never come would hang a scripted run.
    platform->error_out(platform, "Pelk: end of input\r\n");
    platform->exit(platform, 1);
  }
  return key & 0xFF;
}

int16_t ask_yes_no(Platform* platform, const char* question) {
  // Kept across the repeats, so the recall keys offer the previous answer.
  char answer[kAnswerSize] = {};
  for (;;) {
    direct_text(platform, question);
    direct_text(platform, " [y,n]: ");
    edit_line(platform, answer);
    direct_text(platform, "\r\n");
    const char first = to_lower(answer[0]);
    if (first == 'y') return 1;
    if (first == 'n') return 0;
  }
}

}  // namespace pelk
