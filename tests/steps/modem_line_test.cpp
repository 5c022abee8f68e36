// The modem-line step: the first line of PELKMDM.BBS added to V11PELK.INI.
#include <string>
#include <vector>

#include "step_fixture.h"
#include "test_helpers.h"

namespace pelk::test {
namespace {

class ModemLineStep : public StepTest {};

// The whole block the step appends, with only the modem string varying. The string goes in
// unescaped and untrimmed, so an empty one still leaves the label and the remark behind it.
std::string modem_block(const std::string& line) {
  return ";MAKE SURE the modem is NOT in auto-answer (ATS0=1)\r\n"
         ";Please refer to the \"Modem Basics\" appendix\r\n"
         ";modem-string " +
         line + "   ;special initialization\r\n";
}

// The exact call list shows that the failed open ends the step: the "y" is never asked for and
// V11PELK.INI is not touched.
TEST_F(ModemLineStep, SilentWithoutPelkmdm) {
  add_file(mp, "V11PELK.INI", "keep\r\n");
  EXPECT_EQ(run(convert_modem_line, "y"), -1);
  EXPECT_EQ(mp.transcript, "");
  EXPECT_EQ(rec.calls, (CallRecords{open_call("pelkmdm.bbs", 0, -1)}));
}

TEST_F(ModemLineStep, FirstLineOnlyExactlyAsItStands) {
  struct Case {
    const char* what;
    std::string file, line;
  };
  // A file without a first line still yields a block, with an empty string. A line of 100
  // characters is cut to 79, and the other 21 are dropped rather than written as a second line.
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
    // The step appends, so a block left by the case before would break the comparison of the whole
    // file.
    reset();
    add_file(mp, "PELKMDM.BBS", tc.file);
    run(convert_modem_line, "y");
    EXPECT_EQ(file_bytes(mp, "V11PELK.INI"), modem_block(tc.line));
    EXPECT_EQ(after_answer(), "\r\n\r\n");
    EXPECT_EQ(file_bytes(mp, "PELKMDM.BBS"), tc.file);
    EXPECT_EQ(open_handle_count(mp), 0);
  }
}

// The prefix applies to V11PELK.INI only; PELKMDM.BBS is read under its plain name. Nothing marks
// the step as done, so a second run adds the same block again.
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
  // The five bytes of PELKMDM.BBS already fill this disk, so no part of the block fits.
  mp.disk_capacity = 5;
  run(convert_modem_line, "y");
  EXPECT_EQ(after_answer(), "Can't write V11PELK.INI!\r\n\r\n\r\n");
}

}  // namespace
}  // namespace pelk::test
