// Start-up's look at the command line: a stack-size request or nothing at
// all may start a conversion (and --dry-run alone a preview, which the
// driver sees first); any other word is refused before anything else, so
// that an argument meant to choose something never goes unheeded.
#include "base/ascii.h"
#include "console/console.h"
#include "program/program.h"
#include "support/exit_codes.h"

namespace pelk {

namespace {

constexpr uint32_t kStackSizeLimit = 65536;  // sizes must stay below this
constexpr size_t kWordMax = 127;             // a command line's whole length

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

const char* skip_blanks(const char* s) {
  while (is_blank(*s)) ++s;
  return s;
}

size_t word_length(const char* s) {
  size_t n = 0;
  while (s[n] != '\0' && !is_blank(s[n])) ++n;
  return n;
}

// The word that does not belong: the first one that no form of the command
// line takes, or else the second word (a word that may stand alone, such as
// --help or --dry-run, takes nothing behind it).
const char* unexpected_word(const char* words) {
  for (const char* s = words; *s != '\0'; s = skip_blanks(s + word_length(s)))
    if (!is_known_word(s, word_length(s))) return s;
  const char* second = skip_blanks(words + word_length(words));
  return *second != '\0' ? second : words;
}

}  // namespace

int check_command_line(Platform* platform, const char* command_line) {
  const char* s = skip_blanks(command_line);
  if (*s == '=') {
    if (!is_valid_stack_size(s + 1)) {
      standard_text(platform, "Pelk: Bad stack size\r\n");
      return kExitFailed;
    }
    // A valid size is accepted; the host's stack is not ours to set.
    s = skip_blanks(s + word_length(s));
  }
  if (*s == '\0') return kExitDone;
  // Every other command line is refused; --dry-run with anything beside it
  // too, since a preview asked for must never turn into a real run.
  const char* word = unexpected_word(s);
  char quoted[kWordMax + 1];
  size_t n = word_length(word);
  if (n > kWordMax) n = kWordMax;
  for (size_t i = 0; i < n; ++i) quoted[i] = word[i];
  quoted[n] = '\0';
  char line[kFormatCap + 1];
  format_text(
      line,
      "Pelk: unexpected argument \"%s\": run pelkconv in the directory "
      "that holds the version 11 files (pelkconv --help tells more)\r\n",
      quoted);
  platform->error_out(platform, line);
  return kExitUsage;
}

}  // namespace pelk
