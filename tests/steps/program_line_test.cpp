// The batch-file word rules and the conversion of one program line.
#include "steps/program_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doubles/memory_platform.h"
#include "support/format.h"
#include "test_helpers.h"

namespace pelk::test {
namespace {

// "j3 f60 y" style: each setting as its switch and value (y, m, u: no value).
std::string settings_of(const ConvertedLine& out) {
  std::string text;
  for (uint16_t i = 0; i < out.setting_count; ++i) {
    const Setting& s = out.settings[i];
    if (!text.empty()) text += ' ';
    text += s.switch_char;
    // For y, m and u only the switch is shown, so the tables below do not check what value is
    // stored with them.
    if (s.switch_char != 'y' && s.switch_char != 'm' && s.switch_char != 'u')
      text += std::to_string(s.value);
  }
  return text;
}

// One line with the number in force before and after it. The number is an input as well as a
// result, because a switch without digits of its own uses the one left by earlier text.
struct ConversionCase {
  const char* line;
  uint16_t number_before;
  std::string command;
  std::string settings;
  uint16_t number_after;
};

TEST(ProgramLineConversion, BuildsCommandLineAndSettings) {
  // The first row keeps /i, %1 and /2 in the command and turns /j, /f and /y into settings. The
  // number wraps at 16 bits, 70000 becoming 4464, and is signed when used: 40000 stays 40000 in
  // number_after but gives j-25536. In front of /i stand a blank and at least three columns, so 7
  // gets two pad blanks while 123 and 1234 get none. The p setting is 1 whatever the number.
  // Unknown switches vanish, yet digits in the skipped text still count: ">nul 2>&1" leaves 1.
  const std::vector<ConversionCase> cases = {
      {"PELK_E 5/I %1 /2 3/J 60/F /Y", 0, "PELK" + blanks(4) + "5/i %1 /2",
       "j3 f60 y", 60},
      {"pelk_e 3/j/g", 0, "pelk ", "j3 g3", 3},
      // The digit behind "/" is the switch, not a number.
      {"pelk_e /15", 0, "pelk ", "", 5},
      {"pelk_e /25", 0, "pelk  /2", "", 5},
      {"pelk_e %12", 0, "pelk  %1", "", 2},
      {"pelk_e 40000/j", 0, "pelk ", "j-25536", 40000},
      {"pelk_e 70000/j", 0, "pelk ", "j4464", 4464},
      {"pelk_e 7/i", 0, "pelk " + blanks(3) + "7/i", "", 7},
      {"pelk_e 123/i", 0, "pelk  123/i", "", 123},
      {"pelk_e 1234/i", 0, "pelk  1234/i", "", 1234},
      {"pelk_e 65535/i", 0, "pelk   -1/i", "", 65535},
      {"pelk_e 32768/i", 0, "pelk  -32768/i", "", 32768},
      // The number in force comes from an earlier line and is not consumed.
      {"pelk_e /j/f", 9, "pelk ", "j9 f9", 9},
      {"pelk_e /i", 0, "pelk " + blanks(3) + "0/i", "", 0},
      {"pelk_e 7/p", 0, "pelk ", "p1", 7},
      {"pelk_e 2/j/j", 0, "pelk ", "j2 j2", 2},
      {"pelk_e 4/j/y/m/p/f/l/s/d/k/v/u/g", 0, "pelk ",
       "j4 y m p1 f4 l4 s4 d4 k4 v4 u g4", 4},
      {"Pelk_x /m", 0, "Pelk ", "m", 0},
      {"PELK_E /J %A", 3, "PELK  %a", "j3", 3},
      {"  \tpelk_e /2", 0, "  \tpelk  /2", "", 0},
      {",+pelk_e %2", 0, ",+pelk  %2", "", 0},
      // A program word of five characters still has its switches read.
      {"pelk_ 8/k", 0, "pelk ", "k8", 8},
      // Reading begins at the first character that is no letter or "_".
      {"pelk_e5/i", 0, "pelk " + blanks(3) + "5/i", "", 5},
      {"pelk_e.exe 6/s", 0, "pelk ", "s6", 6},
      {"pelk_e >nul 2>&1", 0, "pelk ", "", 1},
      {"pelk_e /x /1 /i", 4, "pelk " + blanks(3) + "4/i", "", 4},
      // A trailing "%" or "/" adds nothing.
      {"pelk_e 5%", 0, "pelk ", "", 5},
      {"pelk_e /2/", 0, "pelk  /2", "", 0},
      {"pelk_e %%", 0, "pelk  %%", "", 0},
  };
  for (const ConversionCase& tc : cases) {
    SCOPED_TRACE(tc.line);
    // The conversion updates the number in place, so it works on a copy and the case stays
    // unchanged.
    uint16_t number = tc.number_before;
    ConvertedLine out;
    convert_program_line(tc.line, number, out);
    EXPECT_EQ(std::string(out.command), tc.command);
    EXPECT_EQ(out.length, tc.command.size());
    EXPECT_EQ(settings_of(out), tc.settings);
    EXPECT_EQ(number, tc.number_after);
  }
}

// The second line has no digits, so both of its switches take the 19 from the first. The same
// output object is used twice and holds only "j19" afterwards, not two settings: each call starts
// it afresh.
TEST(ProgramLineConversion, NumberCarriesAcrossLines) {
  uint16_t number = 0;
  ConvertedLine out;
  convert_program_line("pelk_e 19/j", number, out);
  convert_program_line("pelk_e /j/i", number, out);
  EXPECT_EQ(settings_of(out), "j19");
  EXPECT_EQ(std::string(out.command), "pelk   19/i");
}

TEST(ProgramLineConversion, LongestPossibleCommandLineIsWrittenWhole) {
  // 127 characters, each "/i" growing to nine.
  std::string line = "pelk_";
  while (line.size() + 2 <= kProgramLineMax) line += "/i";
  // 32768 prints as -32768, the widest 16-bit value. The five characters of the word leave room
  // for 61 switches in 127, so the command grows to 5 + 61 * 9 = 554 characters, which must equal
  // kCommandLineMax exactly.
  uint16_t number = 32768;
  ConvertedLine out;
  convert_program_line(line.c_str(), number, out);
  std::string expected = "pelk ";
  for (size_t i = 0; i < (line.size() - 5) / 2; ++i) expected += " -32768/i";
  EXPECT_EQ(std::string(out.command), expected);
  EXPECT_EQ(out.length, kCommandLineMax);

  // The same line built from "/j" holds the largest possible number of settings and fills the
  // table to its last entry. A longer program line would need both limits raised.
  line = "pelk_";
  while (line.size() + 2 <= kProgramLineMax) line += "/j";
  convert_program_line(line.c_str(), number, out);
  EXPECT_EQ(out.setting_count, kMaxSettings);
}

TEST(BatchWordRules, RecognisesProgramLines) {
  struct Case {
    const char* line;
    bool program;
  };
  // Blanks, tabs, commas and plus signs may stand before the word, which must then begin with
  // "pelk_" in either case. A drive, a path, "@" or another command in front makes it a different
  // first word, so such lines are not converted.
  const Case cases[] = {
      {"pelk_e", true},         {"PELK_E /y", true},
      {"pelk_", true},          {"Pelk_x", true},
      {"\t pelk_e", true},      {",+pelk_e", true},
      {"pelk_e/y", true},       {"pelk_e,x", true},
      {"pelk", false},          {"pelk e", false},
      {"pelk-_e", false},       {"xpelk_e", false},
      {"c:pelk_e", false},      {"\\bbs\\pelk_e", false},
      {"bbs/pelk_e", false},    {"", false},
      {" \t,+", false},         {"echo pelk_e", false},
      {"rem pelk_e /j", false}, {"@pelk_e", false},
  };
  MemoryPlatform mp;
  memory_platform_init(mp);
  mp.option_char = '/';
  for (const Case& tc : cases)
    EXPECT_EQ(is_program_line(&mp.base, tc.line), tc.program) << tc.line;
  // The result is an index into the line: four separators are skipped here, and an empty line
  // gives 0.
  EXPECT_EQ(first_word_start(" ,\t+pelk_e"), 4u);
  EXPECT_EQ(first_word_start(""), 0u);
}

TEST(BatchWordRules, FirstWordEndsAtOptionCharacter) {
  MemoryPlatform mp;
  memory_platform_init(mp);
  // With "_" as the option character the first word ends after "pelk" and lacks the "_" it needs.
  // With 0 the underscore is an ordinary part of the word again.
  mp.option_char = '_';
  EXPECT_FALSE(is_program_line(&mp.base, "pelk_e"));
  mp.option_char = 0;
  EXPECT_TRUE(is_program_line(&mp.base, "pelk_e"));
}

TEST(SettingLineForms, ExactTextWithValueThree) {
  struct Case {
    char switch_char;
    std::string line;
  };
  // For "%-3d" forms the value field is "3" and two pad blanks, then the
  // blanks of the form itself.
  const Case cases[] = {
      {'j', "Modem-type 3" + blanks(2 + 8) + ";refer to manual"},
      {'y', "path-display no" + blanks(6) +
                ";(yes,no) paths displayed in A)rea command"},
      {'m',
       "private yes" + blanks(10) + ";(yes,no) private; no new caller logins"},
      {'p',
       "default-priv 3" + blanks(2 + 6) + ";0 - 7; 2 is NORMAL, 5 is EXTRA"},
      {'f', "first-limit 3" + blanks(2 + 7) + ";minutes"},
      {'l', "normal-limit 3" + blanks(2 + 6) + ";minutes"},
      {'s', "signon-limit 3" + blanks(2 + 6) + ";minutes"},
      {'d', "daily-limit 3" + blanks(2 + 7) + ";minutes per 24 hr period"},
      {'k', "K-limit 3" + blanks(2 + 11) + ";Kbyte/day download limit"},
      {'v', "cd-bit 3" + blanks(2 + 12) +
                ";serial status port mask bit; 1,2,4,8...128"},
      {'u', "xfer-display no" + blanks(6) +
                ";(yes,no) display running status on all file transfers"},
      {'g', "connect-tries 3" + blanks(2 + 5) +
                ";Pelknet dial attempts, with connect"},
  };
  for (const Case& tc : cases) {
    const char* form = setting_format(tc.switch_char);
    ASSERT_NE(form, nullptr) << tc.switch_char;
    char line[kFormatCap + 1];
    format_text(line, form, static_cast<int16_t>(3));
    EXPECT_EQ(std::string(line), tc.line + "\r\n") << tc.switch_char;
  }
  // "i" and "2" stay in the command line and have no setting line. "J" has none either, because
  // the lookup takes lower case only; the conversion has lowered the letter by then.
  for (char other : {'i', '2', 'x', 'J', '1', '\0'})
    EXPECT_EQ(setting_format(other), nullptr) << other;
}

}  // namespace
}  // namespace pelk::test
