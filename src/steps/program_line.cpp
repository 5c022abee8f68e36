/*
 * Splits an old program command line into a shorter command and a list of settings.
 * is_program_line recognizes such a line; convert_program_line then scans it once from left to
 * right, remembering the latest number and handing it to apply_switch at each "/". Switches either
 * extend the command or are stored as a character and value, which setting_format can later match
 * to a line form.
 */
#include "steps/program_line.h"

#include "base/ascii.h"
#include "support/format.h"
#include "support/paths.h"

namespace pelk {

namespace {

struct SwitchForm {
  char switch_char;
  const char* format;
};

// The switches that become settings. "i" and "2" stay on the command line and
// "p" always writes 1; all other switches write the number in force.
const SwitchForm kSettingForms[] = {
    {'j', "Modem-type %-3d        ;refer to manual\r\n"},
    {'y',
     "path-display no      ;(yes,no) paths displayed in A)rea command\r\n"},
    {'m', "private yes          ;(yes,no) private; no new caller logins\r\n"},
    {'p', "default-priv %-3d      ;0 - 7; 2 is NORMAL, 5 is EXTRA\r\n"},
    {'f', "first-limit %-3d       ;minutes\r\n"},
    {'l', "normal-limit %-3d      ;minutes\r\n"},
    {'s', "signon-limit %-3d      ;minutes\r\n"},
    {'d', "daily-limit %-3d       ;minutes per 24 hr period\r\n"},
    {'k', "K-limit %-3d           ;Kbyte/day download limit\r\n"},
    {'v',
     "cd-bit %-3d            ;serial status port mask bit; 1,2,4,8...128\r\n"},
    {'u',
     "xfer-display no      ;(yes,no) display running status on all file "
     "transfers\r\n"},
    {'g', "connect-tries %-3d     ;Pelknet dial attempts, with connect\r\n"},
};

// Appends text to the command line; the size bound makes a cut impossible
// for lines the line reader delivers, the check keeps any other input safe.
void append(ConvertedLine& out, const char* text) {
  for (; *text && out.length < kCommandLineMax; ++text)
    out.command[out.length++] = *text;
  // The terminator may land at index kCommandLineMax, so the command array needs one byte more
  // than that.
  out.command[out.length] = '\0';
}

void add_setting(ConvertedLine& out, char switch_char, int16_t value) {
  // Settings beyond the capacity are dropped, keeping the earlier ones.
  if (out.setting_count >= kMaxSettings) return;
  out.settings[out.setting_count++] = Setting{switch_char, value};
}

// Carries out the switch behind a "/".
void apply_switch(ConvertedLine& out, char switch_char, uint16_t number) {
  // Numbers above 32767 turn negative here: 40000 becomes -25536.
  const int16_t value = static_cast<int16_t>(number);
  if (switch_char == 'i') {
    char piece[kFormatCap + 1];
    format_text(piece, " %3d/i", value);
    append(out, piece);
  } else if (switch_char == '2') {
    append(out, " /2");
  } else if (switch_char == 'p') {
    // This test must precede the table lookup, which also knows "p" and would store the number in
    // force instead.
    add_setting(out, switch_char, 1);
  } else if (setting_format(switch_char) != nullptr) {
    add_setting(out, switch_char, value);
  }
}

}  // namespace

// Doubles as the test for whether a switch becomes a setting: null means it does not.
const char* setting_format(char switch_char) {
  for (const SwitchForm& form : kSettingForms)
    if (form.switch_char == switch_char) return form.format;
  return nullptr;
}

// For a line of delimiters alone, this gives the index of the terminator.
uint16_t first_word_start(const char* line) {
  uint16_t start = 0;
  while (line[start] != '\0' && is_delimiter(line[start])) ++start;
  return start;
}

bool is_program_line(Platform* platform, const char* line) {
  char word[kReadLineSize];
  copy_to_first_delimiter(platform, word, sizeof word,
                          line + first_word_start(line));
  static const char kProgramWord[] = "pelk_";
  // Compares five characters without regard to case, so any word beginning with them matches,
  // whatever follows.
  for (size_t i = 0; i + 1 < sizeof kProgramWord; ++i)
    if (to_lower(word[i]) != kProgramWord[i]) return false;  // stops at '\0'
  return true;
}

// The number is carried in and out by reference, so a switch without its own number uses the last
// one seen: "30/l/s" stores 30 for both, and a leading "/l" takes the caller's value.
void convert_program_line(const char* line, uint16_t& number_in_force,
                          ConvertedLine& out) {
  out.length = 0;
  out.setting_count = 0;
  out.command[0] = '\0';

  const uint16_t start = first_word_start(line);
  uint16_t at = 0;
  // The bound counts from the line's start, so indentation is kept: "  pelk_a" yields "  pelk" and
  // then a space.
  for (; at < start + 4 && line[at] != '\0' && out.length < kCommandLineMax;
       ++at)
    out.command[out.length++] = line[at];
  out.command[out.length] = '\0';
  append(out, " ");

  at = start;
  while (is_letter(line[at]) || line[at] == '_') ++at;

  while (line[at] != '\0') {
    const char ch = to_lower(line[at]);
    if (is_digit(ch)) {
      uint16_t number = 0;
      while (is_digit(line[at])) {
        // Wraps at 16 bits, so 65541 becomes 5.
        number = static_cast<uint16_t>(number * 10u + (line[at] - '0'));
        ++at;
      }
      number_in_force = number;
    } else if (ch == '%') {
      // Stopping here also keeps the two-character step below from passing the terminator.
      if (line[at + 1] == '\0') break;  // a trailing "%" adds nothing
      const char piece[] = {' ', '%', to_lower(line[at + 1]), '\0'};
      append(out, piece);
      // Skips the character after "%" as well, so the 1 in "%1" never becomes the number in force.
      at += 2;
    } else if (ch == '/') {
      if (line[at + 1] == '\0') break;
      apply_switch(out, to_lower(line[at + 1]), number_in_force);
      at += 2;
    } else {
      ++at;
    }
  }
}

}  // namespace pelk
