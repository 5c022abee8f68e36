#include <string>

#include "console/console_fixture.h"
#include "program/program.h"

namespace pelk::test {
namespace {

// result: 0 may run, 1 bad stack size, 2 refused; refused names the word.
struct CommandLineCase {
  const char* command_line;
  int result;
  const char* refused;
};

void PrintTo(const CommandLineCase& c, std::ostream* os) {
  *os << "\"" << c.command_line << "\"";
}

class StartupTable : public ConsoleTest,
                     public ::testing::WithParamInterface<CommandLineCase> {};

TEST_P(StartupTable, CommandLine) {
  const CommandLineCase& c = GetParam();
  EXPECT_EQ(check_command_line(platform(), c.command_line), c.result);
  EXPECT_EQ(mp.transcript, c.result == 1 ? "Pelk: Bad stack size\r\n" : "");
  EXPECT_TRUE(all_through('s'));
  const std::string refusal =
      c.result != 2 ? ""
                    : std::string("Pelk: unexpected argument \"") + c.refused +
                          "\": run pelkconv in the directory that holds the "
                          "version 11 files (pelkconv --help tells more)\r\n";
  EXPECT_EQ(mp.errors, refusal);
  EXPECT_TRUE(rec.calls.empty());
  EXPECT_EQ(mp.exit_code, -1) << "the caller ends the program";
}

const CommandLineCase kCommandLines[] = {
    // Nothing, or a stack size alone, starts a run.
    {"", 0, ""},
    {"  \t ", 0, ""},
    {"=100", 0, ""},
    {"  =100  ", 0, ""},
    {"\t=100\t", 0, ""},
    {"=1", 0, ""},
    {"=65535", 0, ""},
    {"=00100", 0, ""},
    // A bad stack size has its own message, before any other word is seen.
    {"=", 1, ""},
    {"= 100", 1, ""},
    {"=0", 1, ""},
    {"=000", 1, ""},
    {"=65536", 1, ""},
    {"=4294967396", 1, ""},
    {"=abc", 1, ""},
    {"=100x", 1, ""},
    {"=-5", 1, ""},
    {"  =+100", 1, ""},
    {"=abc x", 1, ""},
    // Any other word is refused, the first one that does not belong named.
    {"anything at all", 2, "anything"},
    {"x =abc", 2, "x"},
    {"  =100 x", 2, "x"},
    {"\t=100\tx", 2, "x"},
    {"=100 =100", 2, "=100"},
    {"/srv/board", 2, "/srv/board"},
    {"C:\\PELK", 2, "C:\\PELK"},
    {"-v", 2, "-v"},
    {"--hepl", 2, "--hepl"},
    {"help", 2, "help"},
    {"--dry-run x", 2, "x"},
    {"x --dry-run", 2, "x"},
    {"=100 --dry-run", 2, "--dry-run"},
    {"--help x", 2, "x"},
    {"--help --version", 2, "--version"},
    {"-h -h", 2, "-h"},
    {"%s%d", 2, "%s%d"},
    {"\"quoted words\"", 2, "\"quoted"},
};

INSTANTIATE_TEST_SUITE_P(CommandLines, StartupTable,
                         ::testing::ValuesIn(kCommandLines));

class CommandLine : public ConsoleTest {};

// A word as long as a whole command tail is named whole.
TEST_F(CommandLine, LongestWordIsNamedWhole) {
  const std::string word(127, 'w');
  EXPECT_EQ(check_command_line(platform(), word.c_str()), 2);
  EXPECT_NE(mp.errors.find("\"" + word + "\""), std::string::npos);
}

}  // namespace
}  // namespace pelk::test
