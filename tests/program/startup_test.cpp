#include <string>

#include "console/console_fixture.h"
#include "program/program.h"

namespace pelk::test {
namespace {

struct StackCase {
  const char* command_line;
  int result;
};

void PrintTo(const StackCase& c, std::ostream* os) {
  *os << "\"" << c.command_line << "\"";
}

class StartupTable : public ConsoleTest,
                     public ::testing::WithParamInterface<StackCase> {};

TEST_P(StartupTable, StackSizeRequest) {
  const StackCase& c = GetParam();
  EXPECT_EQ(check_command_line(platform(), c.command_line), c.result);
  EXPECT_EQ(mp.transcript, c.result == 0 ? "" : "Pelk: Bad stack size\r\n");
  EXPECT_TRUE(all_through('s'));
  EXPECT_EQ(mp.exit_code, -1) << "the caller ends the program";
}

const StackCase kStackCases[] = {
    {"", 0},        {"anything at all", 0}, {"x =abc", 0},
    {"=100", 0},    {"  =100 x", 0},        {"\t=100\tx", 0},
    {"=1", 0},      {"=65535", 0},          {"=00100", 0},
    {"=", 1},       {"= 100", 1},           {"=0", 1},
    {"=000", 1},    {"=65536", 1},          {"=4294967396", 1},
    {"=abc", 1},    {"=100x", 1},           {"=-5", 1},
    {"  =+100", 1},
};

INSTANTIATE_TEST_SUITE_P(CommandLines, StartupTable,
                         ::testing::ValuesIn(kStackCases));

}  // namespace
}  // namespace pelk::test
