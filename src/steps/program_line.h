// The batch-file word rules and the conversion of one program line: the line
// that starts the bulletin-board program ("pelk_..." as its first word)
// becomes a new command line plus the settings its switches stand for.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "support/file_layer.h"

namespace pelk {

// The line reader delivers a batch line in pieces of at most 79 characters
// (kReadLineSize with the terminator); a piece of exactly 79 is followed by
// the rest of the same line.
constexpr uint16_t kBatchLineMax = kReadLineSize - 1;

// The most of a batch line that DOS's command interpreter reads, and so the
// most of a program line that is converted.
constexpr uint16_t kProgramLineMax = 127;

// Every piece of the new command line consumes at least two characters of the
// old line ("/i", "%1") and adds at most nine (" -32768/i"); the first five
// characters are the program word, which gives "pelk ". Leading delimiters are
// copied one for one and shorten the rest, so no leading text is the worst
// case.
constexpr uint16_t kMaxPieces = (kProgramLineMax - 5) / 2;
constexpr uint16_t kCommandLineMax = 5 + kMaxPieces * 9;
constexpr uint16_t kCommandLineSize = kCommandLineMax + 1;
constexpr uint16_t kMaxSettings = kMaxPieces;

// One switch that became a V11PELK.INI setting, in the order it was met.
struct Setting {
  char switch_char;  // lower case: j y m p f l s d k v u g
  int16_t value;     // the number in force as written (p: always 1)
};

struct ConvertedLine {
  char command[kCommandLineSize];  // the new command line, terminated
  uint16_t length;
  Setting settings[kMaxSettings];
  uint16_t setting_count;
};

// Where the first word of line begins: behind the leading blanks, tabs,
// commas and plus signs.
uint16_t first_word_start(const char* line);

// A line whose first word is at least five characters long and begins with
// "pelk_" in any case. The word ends at a delimiter or the option character.
bool is_program_line(Platform* platform, const char* line);

// Converts a program line of at most kProgramLineMax characters. A run of
// digits replaces number_in_force (modulo 65536); switches that take a number
// use it as it stands, so it carries over to later lines.
void convert_program_line(const char* line, uint16_t& number_in_force,
                          ConvertedLine& out);

// The V11PELK.INI line form of a setting switch, CR LF included, with one
// "%-3d" for the value where it has one; nullptr for any other character.
const char* setting_format(char switch_char);

}  // namespace pelk
