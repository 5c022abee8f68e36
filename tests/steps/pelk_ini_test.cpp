// The append protocol that adds lines to V11PELK.INI.
#include "steps/pelk_ini.h"

#include <string>
#include <vector>

#include "step_fixture.h"
#include "test_helpers.h"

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
  EXPECT_EQ(calls_of(rec, CallKind::kOpen)[0],
            open_call("OUT\\v11pelk.ini", 2, -1));
  EXPECT_EQ(calls_of(rec, CallKind::kCreate)[0],
            create_call("OUT\\v11pelk.ini", 5));
}

TEST_F(PelkIniAppend, OneWritePerLine) {
  // Three lines through a raw handle: every line is one platform write.
  add_file(mp, "V11PELK.INI", "");
  int16_t busy[8];
  for (int16_t& h : busy) h = file_create(c->files, "filler", 2);
  rec.calls.clear();
  const IniLine lines[] = {
      {";a\r\n", Arg()}, {";bb %s\r\n", Arg("cc")}, {";d\r\n", Arg()}};
  EXPECT_TRUE(append_to_pelk_ini(*c, lines, 3));
  EXPECT_EQ(calls_of(rec, CallKind::kWrite),
            (CallRecords{write_call(13, 4, 4), write_call(13, 8, 8),
                         write_call(13, 4, 4)}));
  for (int16_t h : busy) file_close(c->files, h);
}

TEST_F(PelkIniAppend, ReportsWhatDidNotReachTheDisk) {
  set_prefix("OUT\\");
  // Neither opened nor created.
  faults.fail_call = 1;
  faults.from_then_on = true;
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

TEST_F(PelkIniAppend, AnExistingFileThatWillNotOpenIsLeftAsItIs) {
  const std::string before = "Modem-type 3  ;x\r\n";
  add_file(mp, "V11PELK.INI", before);
  faults.fail_call = 1;  // the open
  EXPECT_FALSE(append_to_pelk_ini(*c, kTwoLines, 2));
  EXPECT_EQ(file_bytes(mp, "V11PELK.INI"), before);
  EXPECT_TRUE(calls_of(rec, CallKind::kCreate).empty());
  EXPECT_EQ(mp.transcript, "Can't write V11PELK.INI!\r\n");
}

TEST_F(PelkIniAppend, AReadFailingOnceDoesNotMoveTheEnd) {
  // The first buffer ends with a line end, so the failing read (the second
  // refill) comes where a line begins and looks like the end of the file.
  const std::string before = std::string(510, 'x') + "\r\nlast\r\n";
  add_file(mp, "V11PELK.INI", before);
  faults.fail_call = 3;  // open, read of the first buffer, read of the second
  EXPECT_TRUE(append_to_pelk_ini(*c, kTwoLines, 2));
  EXPECT_EQ(file_bytes(mp, "V11PELK.INI"), before + kTwoLinesText);
  ASSERT_GE(rec.calls.size(), 3u);
  EXPECT_EQ(rec.calls[2].kind, CallKind::kRead) << rec.calls[2];
}

}  // namespace
}  // namespace pelk::test
