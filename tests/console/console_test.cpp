/*
 * Checks the console's output, its yes/no question and the step texts against the in-memory
 * platform. A test scripts the keys first, calls the console function, then compares the
 * transcript byte for byte. The channels string runs beside the transcript with one letter per
 * byte, so a text sent through the wrong channel fails even when its bytes are right.
 */
#include "console/console.h"

#include <string>

#include "console/console_fixture.h"
#include "console/step_protocol.h"

namespace pelk::test {
namespace {

using ConsoleOutputTest = ConsoleTest;

TEST_F(ConsoleOutputTest, DirectAndStandardKeepTheirChannels) {
  direct_output(platform(), "%s!", "ab");
  standard_output(platform(), "%d\r\n", int16_t{-5});
  direct_text(platform(), "\xe9\x01");
  EXPECT_EQ(mp.transcript, "ab!-5\r\n\xe9\x01");
  // Three bytes of "ab!", four of "-5\r\n" and two raw bytes give ddd, ssss and dd.
  EXPECT_EQ(mp.channels, "dddssssdd");
}

TEST_F(ConsoleOutputTest, EmptyResultWritesNothing) {
  direct_output(platform(), "%s", "");
  standard_output(platform(), "");
  EXPECT_EQ(mp.transcript, "");
}

struct YesNoCase {
  const char* name;
  std::string keys;
  int16_t answer;
  std::string transcript;
};

// Only the first character decides, in either case; an empty line, a leading blank or another
// letter asks again. Escape ends "nope" as a return would, and \x12 brings back the previous
// answer.
const YesNoCase kYesNoCases[] = {
    {"lower_y", "y\r", 1, "Go on [y,n]: y\r\n"},
    {"capital_y_with_more", "Yes please\r", 1, "Go on [y,n]: Yes please\r\n"},
    {"capital_n", "N\r", 0, "Go on [y,n]: N\r\n"},
    {"no_with_more", "nope\x1b", 0, "Go on [y,n]: nope\r\n"},
    {"empty_repeats", "\rn\r", 0, "Go on [y,n]: \r\nGo on [y,n]: n\r\n"},
    {"leading_blank_repeats", " y\ry\r", 1,
     "Go on [y,n]:  y\r\nGo on [y,n]: y\r\n"},
    {"other_letter_repeats", "x\rY\r", 1,
     "Go on [y,n]: x\r\nGo on [y,n]: Y\r\n"},
    // The previous answer stays in the question's buffer for the recall keys.
    {"repeat_offers_previous_answer", "xy\r\x12\rn\r", 0,
     "Go on [y,n]: xy\r\nGo on [y,n]: xy\r\nGo on [y,n]: n\r\n"},
};

void PrintTo(const YesNoCase& c, std::ostream* os) {
  *os << c.name;
}

class YesNoTable : public ConsoleTest,
                   public ::testing::WithParamInterface<YesNoCase> {};

TEST_P(YesNoTable, AnswersAndRepeats) {
  const YesNoCase& c = GetParam();
  mp.keys = c.keys;
  EXPECT_EQ(ask_yes_no(platform(), "Go on"), c.answer);
  EXPECT_EQ(mp.transcript, c.transcript);
  EXPECT_TRUE(all_through('d')) << mp.channels;
  // A key left over would mean the question stopped before reading its whole script.
  EXPECT_EQ(mp.keys, "");
}

INSTANTIATE_TEST_SUITE_P(Answers, YesNoTable, ::testing::ValuesIn(kYesNoCases),
                         [](const auto& test_case) {
                           // GoogleTest builds test names from these, so each must be unique and
                           // hold only letters, digits and underscores.
                           return test_case.param.name;
                         });

using YesNoTest = ConsoleTest;

// The \x12 at B finds nothing to recall, although A was answered "yes"; the empty line then
// repeats B.
TEST_F(YesNoTest, EachQuestionStartsEmpty) {
  mp.keys = "yes\r\x12\rn\r";
  EXPECT_EQ(ask_yes_no(platform(), "A"), 1);
  EXPECT_EQ(ask_yes_no(platform(), "B"), 0);
  EXPECT_EQ(mp.transcript, "A [y,n]: yes\r\nB [y,n]: \r\nB [y,n]: n\r\n");
}

// The one return is an empty answer, so the question repeats and finds no keys left, which exits
// with code 1.
TEST_F(YesNoTest, EndOfInputEndsTheProgram) {
  mp.keys = std::string(1, '\r');
  const int code = run_until_exit(mp, [&] { ask_yes_no(platform(), "A"); });
  EXPECT_EQ(code, 1);
  EXPECT_EQ(mp.errors, "Pelk: end of input\r\n");
  EXPECT_EQ(mp.transcript, "A [y,n]: \r\nA [y,n]: ");
}

using StepProtocolTest = ConsoleTest;

// The last line's percent signs must come out as written, not be taken as conversions.
TEST_F(StepProtocolTest, HeaderIsRuleAndLinesThroughStandardOutput) {
  static const char* const kLines[] = {"First line", "", "100% sure %s %d"};
  print_step_header(platform(), kLines);
  EXPECT_EQ(mp.transcript, "\r\n+" + std::string(59, '-') +
                               "\r\nFirst line\r\n\r\n100% sure %s %d\r\n");
  EXPECT_TRUE(all_through('s')) << mp.channels;
}

TEST_F(StepProtocolTest, QuestionAndClosingLines) {
  mp.keys = "n\ry\r";
  EXPECT_EQ(ask_do_this(platform()), 0);
  EXPECT_EQ(ask_do_this(platform()), 1);
  EXPECT_EQ(mp.transcript,
            "Do you want to do this [y,n]: n\r\n"
            "Do you want to do this [y,n]: y\r\n");
  EXPECT_TRUE(all_through('d'));

  // Drops the questions' transcript and channels so that the closing lines are compared alone.
  memory_platform_init(mp);
  print_closing_lines(platform());
  EXPECT_EQ(mp.transcript, "\r\n\r\n");
  EXPECT_TRUE(all_through('s'));
}

}  // namespace
}  // namespace pelk::test
