// Path separators, the option character and the copy to the first delimiter.
#include "support/paths.h"

#include "base/ascii.h"

namespace pelk {

namespace {

bool ends_the_copy(Platform* platform, char ch) {
  return is_delimiter(ch) || is_option_character(platform, ch);
}

}  // namespace

bool is_option_character(Platform* platform, char ch) {
  const char option = platform->option_character(platform);
  // A platform answer of '\0' matches nothing, so a text's terminator is not taken for an option
  // character.
  return option != '\0' && ch == option;
}

bool is_path_separator(Platform* platform, char ch) {
  if (ch != '\\' && ch != '/') return false;
  return !is_option_character(platform, ch);
}

void copy_to_first_delimiter(Platform* platform, char* dest, uint16_t dest_size,
                             const char* text) {
  if (dest_size == 0) return;
  uint16_t n = 0;
  // The n + 1 keeps a byte for the terminator: a dest_size of 4 takes at most 3 characters, and 1
  // gives an empty text.
  while (n + 1 < dest_size && text[n] != '\0' &&
         !ends_the_copy(platform, text[n])) {
    dest[n] = text[n];
    ++n;
  }
  dest[n] = '\0';
}

}  // namespace pelk
