/*
 * Feeds scripted key sequences to edit_line and checks both the text left in the buffer and the
 * bytes echoed. A table of cases drives one parameterised test, and two further tests cover the
 * codes that ring the bell and input that runs out. Each test puts its script in mp.keys before
 * the call and reads mp.transcript after it. The buffer is input as well as output, since its old
 * content can be recalled.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/console_fixture.h"
#include "test_helpers.h"

namespace pelk::test {
namespace {

using namespace std::string_literals;

// Key names, so that a script reads as the keys pressed.
const std::string kEnd = "\r";
const std::string kErase = "\b";
// Steps back, blanks the character and steps back again, so one erased character echoes three
// bytes.
const std::string kEraseEcho = "\b \b";
const std::string kBell = "\a";
const std::string kRecallOne = "\x04";
const std::string kRecallRest = "\x12";

struct EditCase {
  const char* name;
  std::string keys;
  std::string previous;  // what the buffer holds on entry
  std::string line;      // what it holds on return
  std::string echo;      // what the operator sees, bells included
};

const std::string k80 = std::string(80, 'a');
// Four characters longer than the 80 that typing may fill; the change of letter after 40 makes a
// shifted recall visible.
const std::string k84 = std::string(40, 'p') + std::string(44, 'q');

// Erasing moves the cursor back but keeps the characters: after "abc" and two erases, recalling
// the rest echoes "bc". Typing cuts what follows, so with "x" typed first the same recall finds
// nothing. The limit of 80 binds typing, not recall: from 84 recalled characters, four erases
// reach 80, where "x" still rings, and a fifth reaches 79, where "y" fits.
const EditCase kEditCases[] = {
    {"end_at_once_gives_empty_line", kEnd, "", "", ""},
    {"end_at_once_drops_previous_content", kEnd, "abcdef", "", ""},
    {"line_feed_ends", "ab\n", "", "ab", "ab"},
    {"escape_keeps_typed_text", "abc\x1b", "", "abc", "abc"},
    {"erase_two_then_recall_rest_restores",
     "abc" + kErase + kErase + kRecallRest + kEnd, "", "abc",
     "abc" + kEraseEcho + kEraseEcho + "bc"},
    {"typing_after_erase_cuts_previous_content",
     "abc" + kErase + kErase + "x" + kRecallRest + kEnd, "", "ax",
     "abc" + kEraseEcho + kEraseEcho + "x"},
    {"recall_rest_brings_all_previous", kRecallRest + kEnd, "abcdef", "abcdef",
     "abcdef"},
    {"recall_one_twice_then_end_gives_two", kRecallOne + kRecallOne + kEnd,
     "abcdef", "ab", "ab"},
    {"recall_one_at_end_of_previous_is_silent",
     repeat(kRecallOne, 3) + kRecallRest + kEnd, "ab", "ab", "ab"},
    {"typing_over_recalled_text_cuts_the_rest",
     kRecallOne + kRecallOne + "X" + kRecallRest + kEnd, "abcdef", "abX",
     "abX"},
    {"erase_keys_at_start_are_silent", "\b\x7f\x13\x18\x15\x19\x03" + kEnd,
     "old", "", ""},
    {"delete_and_ctrl_s_erase_one",
     "ab\x7f\x13"
     "c" +
         kEnd,
     "", "c", "ab" + kEraseEcho + kEraseEcho + "c"},
    {"ctrl_x_erases_line_buffer_kept", "abc\x18" + kRecallRest + kEnd, "",
     "abc", "abc" + repeat(kEraseEcho, 3) + "abc"},
    {"ctrl_u_erases_line_buffer_kept", "abc\x15" + kRecallRest + kEnd, "",
     "abc", "abc" + repeat(kEraseEcho, 3) + "abc"},
    {"ctrl_y_erases_line_buffer_kept", "abc\x19" + kRecallRest + kEnd, "",
     "abc", "abc" + repeat(kEraseEcho, 3) + "abc"},
    {"ctrl_c_erases_line_buffer_kept", "abc\x03" + kRecallRest + kEnd, "",
     "abc", "abc" + repeat(kEraseEcho, 3) + "abc"},
    {"erase_after_recall_then_recall_again",
     kRecallRest + kErase + kErase + kRecallRest + kEnd, "hello", "hello",
     "hello" + kEraseEcho + kEraseEcho + "lo"},
    {"eighty_first_character_rings", k80 + "b" + kEnd, "", k80, k80 + kBell},
    {"room_again_after_erase_at_eighty", k80 + "b" + kErase + "c" + kEnd, "",
     k80.substr(0, 79) + "c", k80 + kBell + kEraseEcho + "c"},
    {"zero_rings_then_second_code_is_handled", "\0H"s + kEnd, "", "H",
     kBell + "H"},
    {"zero_then_a_recall_code", "\0"s + kRecallOne + kEnd, "xy", "x",
     kBell + "x"},
    {"tab_ctrl_z_and_high_codes_ring", "a\t\x1a\x80\xff" + kEnd, "", "a",
     "a" + repeat(kBell, 4)},
    {"recall_beyond_eighty_of_longer_previous", kRecallRest + "x" + kEnd, k84,
     k84, k84 + kBell},
    {"typing_needs_cursor_below_eighty",
     kRecallRest + repeat(kErase, 4) + "x" + kErase + "y" + kEnd, k84,
     k84.substr(0, 79) + "y",
     k84 + repeat(kEraseEcho, 4) + kBell + kEraseEcho + "y"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// EditCase.
void PrintTo(const EditCase& c, std::ostream* os) {
  *os << c.name;
}

class LineEditorTable : public ConsoleTest,
                        public ::testing::WithParamInterface<EditCase> {};

TEST_P(LineEditorTable, GivesLineAndEcho) {
  const EditCase& c = GetParam();
  // Exactly as large as the editor may use, so that a stray write shows.
  std::vector<char> buffer(
      std::max<size_t>(kLineMax + 1, c.previous.size() + 1));
  // The vector starts zeroed and has at least one byte more than the previous text, so the copy is
  // always terminated.
  std::copy(c.previous.begin(), c.previous.end(), buffer.begin());
  mp.keys = c.keys;

  edit_line(platform(), buffer.data());

  // The comparison stops at the first zero byte; what lies behind it in the buffer is not checked.
  EXPECT_EQ(std::string(buffer.data()), c.line);
  EXPECT_EQ(mp.transcript, c.echo);
  EXPECT_TRUE(all_through('d')) << mp.channels;
  EXPECT_EQ(mp.keys, "") << "the end key must be the last one read";
}

INSTANTIATE_TEST_SUITE_P(Keys, LineEditorTable, ::testing::ValuesIn(kEditCases),
                         [](const auto& test_case) {
                           // GoogleTest needs these names unique and made of letters, digits and
                           // underscores.
                           return test_case.param.name;
                         });

using LineEditorTest = ConsoleTest;

// Every code that is neither an editing key nor printable rings the bell and
// leaves the line alone.
TEST_F(LineEditorTest, OtherCodesRingTheBell) {
  // The control codes left out (3, 4, 8, 10, 13, 18, 19, 21, 24, 25 and 27) are editing or end
  // keys; a code that gains a meaning must leave this list.
  std::vector<int> codes = {0,  1,  2,  5,  6,  7,  9,  11, 12, 14, 15,
                            16, 17, 20, 22, 23, 26, 28, 29, 30, 31};
  for (int code = 128; code <= 255; ++code) codes.push_back(code);
  for (int code : codes) {
    memory_platform_init(mp);
    char buffer[kLineMax + 1] = "zz";
    // Adding the code as a char keeps code 0 in the script. The recall after it exposes a moved
    // cursor: had the code erased "b", the line would still end as "ab", but the transcript would
    // differ.
    mp.keys = "ab"s + static_cast<char>(code) + kRecallRest + kEnd;
    edit_line(platform(), buffer);
    EXPECT_EQ(std::string(buffer), "ab") << "code " << code;
    EXPECT_EQ(mp.transcript, "ab" + kBell) << "code " << code;
  }
}

TEST_F(LineEditorTest, EndOfInputEndsTheProgram) {
  char buffer[kLineMax + 1] = "";
  // With no end key, the read after "b" meets the end of input, so edit_line exits instead of
  // returning.
  mp.keys = "ab";
  const int code = run_until_exit(mp, [&] { edit_line(platform(), buffer); });
  EXPECT_EQ(code, 1);
  EXPECT_EQ(mp.errors, "Pelk: end of input\r\n");
  EXPECT_EQ(mp.transcript, "ab");
}

}  // namespace
}  // namespace pelk::test
