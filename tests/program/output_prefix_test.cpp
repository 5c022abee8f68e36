// The directory test and prefix derivation of the output-directory dialogue.
#include <algorithm>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/console_fixture.h"
#include "program/program.h"

namespace pelk::test {
namespace {

using OutputPrefixTest = ConsoleTest;

TEST_F(OutputPrefixTest, DirectoryTest) {
  add_directory(mp, "SUB");
  add_file(mp, "FILE.TXT", "x");
  struct Case {
    char option;
    const char* text;
    bool directory;
    bool asks_platform;
  };
  // The empty text, a lone separator and a character followed by a colon pass without a query,
  // even when that character is no letter. A colon alone does not. Once / is the option character
  // it is no separator, so the platform is asked about it.
  const Case cases[] = {
      {0, "", true, false},         {0, "\\", true, false},
      {0, "/", true, false},        {'-', "/", true, false},
      {'/', "/", true, true},       {0, "C:", true, false},
      {0, "%:", true, false},       {0, ":", false, true},
      {0, "sub", true, true},       {0, "SUB\\", true, true},
      {0, "FILE.TXT", false, true}, {0, "NONE", false, true},
      {0, "a", false, true},
  };
  for (const Case& c : cases) {
    mp.option_char = c.option;
    rec.calls.clear();
    EXPECT_EQ(names_directory(platform(), c.text), c.directory) << c.text;
    EXPECT_EQ(rec.calls.size(), c.asks_platform ? 1u : 0u) << c.text;
  }
}

TEST_F(OutputPrefixTest, RefusedAttributeQueryIsNoDirectory) {
  add_directory(mp, "SUB");
  // Makes the first platform call fail, so a directory that does exist is reported as none.
  faults.fail_call = 1;
  EXPECT_FALSE(names_directory(platform(), "SUB"));
  EXPECT_EQ(rec.calls, CallRecords{attributes_call("SUB", -1)});
}

// The derivation changes both buffers: it appends the *.* pattern to the answer and writes the
// prefix separately. A blank or comma ends the prefix but stays in the extended answer, so DIR
// NAME gives DIR.
struct PrefixCase {
  char option;
  std::string answer;
  std::string extended;  // the answer buffer afterwards
  std::string prefix;
};

// Exactly 64 characters, with a different last one so that a cut one place short would show. With
// XYZ added, the pattern must overwrite those three letters.
const std::string k64 = std::string(63, 'D') + "E";

const PrefixCase kPrefixCases[] = {
    {0, "", "*.*", ""},
    {0, "\\", "\\*.*", "\\"},
    {0, "C:", "C:\\*.*", "C:\\"},
    {0, "%:", "%:\\*.*", "%:\\"},
    {0, "SUB", "SUB\\*.*", "SUB\\"},
    {0, "SUB\\", "SUB\\*.*", "SUB\\"},
    {0, "C:DIR", "C:DIR\\*.*", "C:DIR\\"},
    {0, "C:\\PELK\\V12", "C:\\PELK\\V12\\*.*", "C:\\PELK\\V12\\"},
    {0, "sub/", "sub/*.*", "sub/"},
    {0, "DIR NAME", "DIR NAME\\*.*", "DIR"},
    {0, "A,B\\", "A,B\\*.*", "A"},
    // Copying stops at the option character.
    {'/', "C:/DIR", "C:/DIR\\*.*", "C:"},
    {'/', "SUB/", "SUB/\\*.*", "SUB"},
    {'/', "/", "/\\*.*", ""},
    // With another option character the forward slash separates.
    {'-', "C:/DIR", "C:/DIR\\*.*", "C:/DIR\\"},
    {'-', "SUB/", "SUB/*.*", "SUB/"},
    {'-', "A-B", "A-B\\*.*", "A"},
    {'\\', "SUB\\", "SUB\\\\*.*", ""},
    {0, k64, k64 + "\\*.*", k64 + "\\"},
    {0, k64 + "XYZ", k64 + "\\*.*", k64 + "\\"},
};

void PrintTo(const PrefixCase& c, std::ostream* os) {
  *os << "\"" << c.answer << "\" option " << int(c.option);
}

// Runs the derivation once for each row of kPrefixCases, with a new fixture each time.
class PrefixTable : public ConsoleTest,
                    public ::testing::WithParamInterface<PrefixCase> {};

TEST_P(PrefixTable, DerivesPrefix) {
  const PrefixCase& c = GetParam();
  mp.option_char = c.option;
  // std::string::copy writes no terminator. The zeroed array, one longer than the most that is
  // copied, supplies it.
  char answer[kLineMax + 1] = {};
  c.answer.copy(answer, kLineMax);
  char prefix[kPrefixSize];
  // Filler again, so that a prefix left without its terminator fails the comparison.
  std::fill(prefix, prefix + kPrefixSize, 'Z');

  derive_output_prefix(platform(), answer, prefix);

  EXPECT_EQ(std::string(answer), c.extended);
  EXPECT_EQ(std::string(prefix), c.prefix);
  EXPECT_TRUE(rec.calls.empty()) << "derivation asks nothing of the files";
}

INSTANTIATE_TEST_SUITE_P(Answers, PrefixTable,
                         ::testing::ValuesIn(kPrefixCases));

}  // namespace
}  // namespace pelk::test
