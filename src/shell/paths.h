// Path separators, the option character and the output prefix.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace pelk {

constexpr uint16_t kAnswerCut = 64;     // characters of a directory answer used
constexpr uint16_t kPrefixSize = 80;    // the output prefix area

// Yes when ch equals the platform's option character (asked afresh).
bool is_option_character(Platform* platform, char ch);

// Backslash unless it is the option character; forward slash likewise.
bool is_path_separator(Platform* platform, char ch);

// dest (dest_size bytes) receives text up to, not including, the first blank,
// tab, comma, plus sign or option character, terminated; cut to fit.
void copy_to_first_delimiter(Platform* platform, char* dest,
                             uint16_t dest_size, const char* text);

// The directory test: empty, a lone separator, "X:", or a name whose
// attributes have the directory bit.
bool names_directory(Platform* platform, const char* text);

// Extends answer in place with "*.*" or "\*.*" (answer needs room for 69
// bytes) and sets output_prefix (kPrefixSize bytes) from it.
void derive_output_prefix(Platform* platform, char* answer,
                          char* output_prefix);

}  // namespace pelk
