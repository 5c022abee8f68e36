// The append protocol that adds lines to V11PELK.INI, and the two steps that
// use it: the modem line and the node numbers.
#include "steps/pelk_ini.h"

#include <string>
#include <vector>

#include "step_fixture.h"
#include "text_step_helpers.h"

namespace pelk::test {
namespace {

const IniLine kTwoLines[] = {
    {";first\r\n", Arg()},
    {"value %d ;second\r\n", Arg(static_cast<int16_t>(-7))},
};
const std::string kTwoLinesText = ";first\r\nvalue -7 ;second\r\n";

class PelkIniAppend : public StepTest {};

TEST_F(PelkIniAppend, AddsBehindExistingContent) {
  struct Case {
    const char* what;
    std::string before;
  };
  const std::vector<Case> cases = {
      {"lines", "Modem-type 3  ;x\r\nnode 1 ;y\r\n"},
      {"no final line end", "abc"},
      {"end-of-file marks", "line\r\n\x1a\x1a"},
      {"an end-of-file mark inside", "one\r\n\x1atwo\r\n"},
      {"empty", ""},
      {"an empty line inside", "one\r\n\r\ntwo\r\n"},
      {"several buffers",
       std::string(1500, 'x') + "\r\n" + std::string(700, 'y')},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.what);
    reset();
    add_file(mp, "V11PELK.INI", tc.before);
    EXPECT_TRUE(append_to_pelk_ini(*c, kTwoLines, 2));
    EXPECT_EQ(file_bytes(mp, "V11PELK.INI"), tc.before + kTwoLinesText);
    EXPECT_EQ(mp.transcript, "");
    EXPECT_EQ(open_handle_count(mp), 0);
  }
}

TEST_F(PelkIniAppend, CreatesTheFileWhenMissing) {
  set_prefix("OUT\\");
  EXPECT_TRUE(append_to_pelk_ini(*c, kTwoLines, 2));
  EXPECT_EQ(file_bytes(mp, "OUT\\V11PELK.INI"), kTwoLinesText);
  EXPECT_EQ(calls_starting(mp, "open ")[0], "open OUT\\v11pelk.ini 2 = -1");
  EXPECT_EQ(calls_starting(mp, "create ")[0], "create OUT\\v11pelk.ini = 5");
}

TEST_F(PelkIniAppend, OneWritePerLine) {
  // Three lines through a raw handle: every line is one platform write.
  add_file(mp, "V11PELK.INI", "");
  int16_t busy[8];
  for (int16_t& h : busy) h = file_create(c->files, "filler", 2);
  mp.calls.clear();
  const IniLine lines[] = {
      {";a\r\n", Arg()}, {";bb %s\r\n", Arg("cc")}, {";d\r\n", Arg()}};
  EXPECT_TRUE(append_to_pelk_ini(*c, lines, 3));
  EXPECT_EQ(calls_starting(mp, "write "),
            (std::vector<std::string>{"write 13 4 = 4", "write 13 8 = 8",
                                      "write 13 4 = 4"}));
  for (int16_t h : busy) file_close(c->files, h);
}

TEST_F(PelkIniAppend, ReportsWhatDidNotReachTheDisk) {
  set_prefix("OUT\\");
  // Neither opened nor created.
  mp.fail_call = 1;
  mp.fail_from_then_on = true;
  EXPECT_FALSE(append_to_pelk_ini(*c, kTwoLines, 2));
  EXPECT_EQ(mp.transcript, "Can't write OUT\\V11PELK.INI!\r\n");

  // The buffer written out at close comes back short.
  reset();
  set_prefix("OUT\\");
  add_file(mp, "OUT\\V11PELK.INI", "old\r\n");
  mp.disk_capacity = 8;
  EXPECT_FALSE(append_to_pelk_ini(*c, kTwoLines, 2));
  EXPECT_EQ(count_of(mp.transcript, "Can't write OUT\\V11PELK.INI!\r\n"), 1);
  EXPECT_EQ(open_handle_count(mp), 0);
}

// ---- Modem initialisation line ----

class ModemLineStep : public StepTest {};

const char kModemHeaderEnd[] = "special initialization.\r\n";
std::string modem_block(const std::string& line) {
  return ";MAKE SURE the modem is NOT in auto-answer (ATS0=1)\r\n"
         ";Please refer to the \"Modem Basics\" appendix\r\n"
         ";modem-string " +
         line + "   ;special initialization\r\n";
}

TEST_F(ModemLineStep, SilentWithoutPelkmdm) {
  add_file(mp, "V11PELK.INI", "keep\r\n");
  EXPECT_EQ(run(convert_modem_line, "y"), -1);
  EXPECT_EQ(mp.transcript, "");
  EXPECT_EQ(mp.calls, (std::vector<std::string>{"open pelkmdm.bbs 0 = -1"}));
}

TEST_F(ModemLineStep, AnswerNoClosesTheFileAndChangesNothing) {
  add_file(mp, "PELKMDM.BBS", "ATZ\r\n");
  add_file(mp, "V11PELK.INI", "keep\r\n");
  run(convert_modem_line, "n");
  EXPECT_NE(mp.transcript.find(kModemHeaderEnd), std::string::npos);
  EXPECT_EQ(after_answer(), "");
  EXPECT_EQ(mp.calls, (std::vector<std::string>{"open pelkmdm.bbs 0 = 5",
                                                "close 5 = 1"}));
  EXPECT_EQ(file_bytes(mp, "V11PELK.INI"), "keep\r\n");
}

TEST_F(ModemLineStep, FirstLineOnlyExactlyAsItStands) {
  struct Case {
    const char* what;
    std::string file, line;
  };
  const std::vector<Case> cases = {
      {"several lines", "ATZ\r\nATS0=0\r\n", "ATZ"},
      {"blanks and case kept", "  at&f e0 \r\n", "  at&f e0 "},
      {"empty file", "", ""},
      {"end-of-file marks only", "\x1a\x1a", ""},
      {"long line", std::string(100, 'M') + "\r\n", std::string(79, 'M')},
      {"no line end", "AT%C", "AT%C"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.what);
    reset();
    add_file(mp, "PELKMDM.BBS", tc.file);
    run(convert_modem_line, "y");
    EXPECT_EQ(file_bytes(mp, "V11PELK.INI"), modem_block(tc.line));
    EXPECT_EQ(after_answer(), "\r\n\r\n");
    EXPECT_EQ(file_bytes(mp, "PELKMDM.BBS"), tc.file);
    EXPECT_EQ(open_handle_count(mp), 0);
  }
}

TEST_F(ModemLineStep, RunTwiceAddsTheBlockTwiceUnderThePrefix) {
  set_prefix("V12\\");
  add_file(mp, "PELKMDM.BBS", "ATZ\r\n");
  add_file(mp, "V12\\V11PELK.INI", "private yes\r\n");
  run(convert_modem_line, "y");
  mp.transcript.clear();
  run(convert_modem_line, "y");
  EXPECT_EQ(file_bytes(mp, "V12\\V11PELK.INI"),
            "private yes\r\n" + modem_block("ATZ") + modem_block("ATZ"));
}

TEST_F(ModemLineStep, WriteFailureIsReportedBeforeClosingLines) {
  add_file(mp, "PELKMDM.BBS", "ATZ\r\n");
  mp.disk_capacity = 5;
  run(convert_modem_line, "y");
  EXPECT_EQ(after_answer(), "Can't write V11PELK.INI!\r\n\r\n\r\n");
}

// ---- Node numbers ----

class NodeNumbersStep : public StepTest {
 protected:
  void mail_sys(int node, int net, int alt_node, int alt_net,
                size_t length = 174) {
    install("node MAIL.SYS\n node " + std::to_string(node) + "\n net " +
            std::to_string(net) + "\n alt-node " + std::to_string(alt_node) +
            "\n alt-net " + std::to_string(alt_net) +
            "\nend\nlength MAIL.SYS " + std::to_string(length) + "\n");
  }
};

std::string node_lines(int node, int net) {
  return "node " + std::to_string(node) + blanks(14) +
         ";your node number\r\nnet " + std::to_string(net) + blanks(15) +
         ";your net number\r\n";
}
std::string alt_lines(int node, int net) {
  return "alt_node " + std::to_string(node) + blanks(10) +
         ";your alternate node number\r\nalt_net " + std::to_string(net) +
         blanks(11) + ";your alternate net number\r\n";
}

TEST_F(NodeNumbersStep, WritesTheNodeLines) {
  struct Case {
    int node, net, alt_node, alt_net;
    std::string lines;
  };
  const std::vector<Case> cases = {
      {12, 345, 12, 678, node_lines(12, 345)},
      {12, 345, 13, 345, node_lines(12, 345) + alt_lines(13, 345)},
      {-1, 7, 0, 9, node_lines(0, 7)},
      {0, 65535, -5, 1, node_lines(0, 0)},
      {32767, 32768, 1, -32768, node_lines(32767, 0) + alt_lines(1, 0)},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.node);
    reset();
    mail_sys(tc.node, tc.net, tc.alt_node, tc.alt_net);
    run(convert_node_numbers, "y");
    EXPECT_EQ(file_bytes(mp, "V11PELK.INI"), tc.lines);
    EXPECT_EQ(after_answer(), "\r\n\r\n");
    EXPECT_EQ(calls_starting(mp, "read ").front(), "read 5 512 = 174");
  }
}

TEST_F(NodeNumbersStep, BytesBehindTheRecordMakeNoDifference) {
  mail_sys(3, 4, 5, 6, 400);
  add_file(mp, "V11PELK.INI", "cd-bit 8\r\n\x1a");
  run(convert_node_numbers, "y");
  EXPECT_EQ(file_bytes(mp, "V11PELK.INI"),
            "cd-bit 8\r\n\x1a" + node_lines(3, 4) + alt_lines(5, 6));
}

TEST_F(NodeNumbersStep, MissingOrShortMailSys) {
  const std::string damaged = "\"MAIL.SYS\" is missing or damaged\r\n\r\n";
  add_file(mp, "V11PELK.INI", "keep\r\n");
  run(convert_node_numbers, "y");
  EXPECT_EQ(after_answer(), damaged);

  reset();
  add_file(mp, "V11PELK.INI", "keep\r\n");
  mail_sys(1, 2, 3, 4, 173);
  run(convert_node_numbers, "y");
  EXPECT_EQ(after_answer(), damaged);
  EXPECT_EQ(file_bytes(mp, "V11PELK.INI"), "keep\r\n");
  EXPECT_TRUE(calls_starting(mp, "open V11PELK").empty());
  EXPECT_TRUE(calls_starting(mp, "open v11pelk").empty());
  EXPECT_EQ(open_handle_count(mp), 0);
}

TEST_F(NodeNumbersStep, AnswerNoReadsNothing) {
  mail_sys(1, 2, 3, 4);
  run(convert_node_numbers, "n");
  EXPECT_TRUE(mp.calls.empty());
  EXPECT_EQ(after_answer(), "");
}

TEST_F(NodeNumbersStep, FailedCreateIsReported) {
  mail_sys(1, 2, 3, 4);
  set_prefix("OUT\\");
  mp.keys = "y\r";
  run_until_exit(mp, [&] { convert_node_numbers(*c); });
  const uint32_t create = call_number(mp, "create OUT\\v11pelk.ini");
  ASSERT_NE(create, 0u);
  reset();
  mail_sys(1, 2, 3, 4);
  set_prefix("OUT\\");
  mp.fail_call = create;
  run(convert_node_numbers, "y");
  EXPECT_EQ(after_answer(), "Can't write OUT\\V11PELK.INI!\r\n\r\n\r\n");
  EXPECT_FALSE(has_file(mp, "OUT\\V11PELK.INI"));
}

}  // namespace
}  // namespace pelk::test
