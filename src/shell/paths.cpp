// Path separators, the option character, the directory test and the output
// prefix.
#include "shell/paths.h"

namespace pelk {

namespace {

uint16_t text_length(const char* text) {
  uint16_t n = 0;
  while (text[n] != '\0') ++n;
  return n;
}

bool is_delimiter(Platform* platform, char ch) {
  return ch == ' ' || ch == '\t' || ch == ',' || ch == '+' ||
         is_option_character(platform, ch);
}

}  // namespace

bool is_option_character(Platform* platform, char ch) {
  const char option = platform->option_character(platform);
  // A platform without an option character reports NUL; without the first test, a NUL passed as ch
  // would count as one.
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
  // The + 1 keeps the last byte for the terminator: a dest_size of 80 takes at most 79 characters.
  while (n + 1 < dest_size && text[n] != '\0' &&
         !is_delimiter(platform, text[n])) {
    dest[n] = text[n];
    ++n;
  }
  dest[n] = '\0';
}

bool names_directory(Platform* platform, const char* text) {
  const uint16_t length = text_length(text);
  if (length == 0) return true;
  if (length == 1 && is_path_separator(platform, text[0])) return true;
  if (length == 2 && text[1] == ':') return true;
  const int16_t attributes = platform->attributes(platform, text);
  // Tested before the directory bit, because a negative value such as -1 has that bit set too.
  if (attributes < 0) return false;
  return (attributes & kAttributeDirectory) != 0;
}

void derive_output_prefix(Platform* platform, char* answer,
                          char* output_prefix) {
  uint16_t length = text_length(answer);
  // The cut bounds the buffer: 64 characters, at most 4 of pattern and the terminator make 69
  // bytes.
  if (length > kAnswerCut) {
    length = kAnswerCut;
    answer[length] = '\0';
  }

  // The pattern is never used as a name; it only decides where the prefix
  // ends, as a wildcard search of the answer would.
  const char* pattern = "\\*.*";
  // With backslash as a separator, "OUT" becomes "OUT\*.*"; the last separator is at index 3,
  // directory_end is 4 and the prefix "OUT\". An empty answer becomes "*.*", directory_end stays 0
  // and the prefix is empty, which means the current directory.
  if (length == 0 || is_path_separator(platform, answer[length - 1]))
    pattern = "*.*";
  for (const char* s = pattern; *s != '\0'; ++s) answer[length++] = *s;
  answer[length] = '\0';

  copy_to_first_delimiter(platform, output_prefix, kPrefixSize, answer);

  uint16_t directory_end = 0;
  for (uint16_t i = 0; i < length; ++i)
    if (answer[i] == ':' || is_path_separator(platform, answer[i]))
      directory_end = static_cast<uint16_t>(i + 1);
  if (text_length(output_prefix) > directory_end)
    output_prefix[directory_end] = '\0';
}

}  // namespace pelk
