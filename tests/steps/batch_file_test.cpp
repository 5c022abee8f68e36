// The batch-file step: name dialogue, the two output files, same-file
// protection and write-failure reports.
#include <string>
#include <vector>

#include "step_fixture.h"
#include "test_helpers.h"

namespace pelk::test {
namespace {

const char kPrompt[] = "Enter the name of your batch file: ";

// The tests script the console through mp.keys, run the step once per convert() call, and then
// compare the files left behind, the recorded platform calls and the screen text. Expected
// after_answer() texts start at the file name prompt, so output belonging to the leading y is not
// part of them. A test that converts more than once calls reset() in between and then sets up its
// files, prefix and faults again.
class BatchFileStep : public StepTest {
 protected:
  // Answers y, then each name in turn.
  int convert(const std::vector<std::string>& names) {
    // This assigns rather than appends, so keys left over from an earlier conversion in the same
    // test are dropped.
    mp.keys = "y\r";
    // An empty name adds a bare CR, the answer that ends the dialogue. Tests whose first name is
    // refused or not found need a further answer after it.
    for (const std::string& name : names) mp.keys += name + "\r";
    return run_until_exit(mp, [&] { convert_batch_file(*c); });
  }
};

// The sample mixes program lines in both cases, indented, ended by a lone LF, behind a path and
// behind another letter, with lines of 100 and exactly 79 characters and a last line without a
// line end. The literal is split after "ab\x1a" because a hex escape takes in every hex digit that
// follows, and c and d are hex digits.
const std::string kBatch =
    "@echo off\r\n"
    "\r\n"
    "PELK_E 5/I %1 /2 3/J 60/F /Y\r\n"
    "  pelk_e /j /p >nul\n"
    "c:\\bbs\\pelk_e /y\r\n"
    "xpelk_e /y\r\n"
    "pelk\r\n" +
    std::string(100, 'a') + "\r\n" + std::string(79, 'b') +
    "\r\n"
    "ab\x1a"
    "cd\r\n"
    "\x1a"
    "last";

// Only the third and fourth lines count as program lines; a path or a letter before the name
// leaves a line as it was. 0x1A bytes are dropped without ending the file or the line, so "ab",
// 0x1A, "cd" comes out as "abcd". The lone LF and the missing last line end both become CR LF.
const std::string kBatchConverted =
    "@echo off\r\n"
    "\r\n"
    "PELK    5/i %1 /2\r\n"
    "  pelk \r\n"
    "c:\\bbs\\pelk_e /y\r\n"
    "xpelk_e /y\r\n"
    "pelk\r\n" +
    std::string(100, 'a') + "\r\n" + std::string(79, 'b') +
    "\r\n"
    "abcd\r\n"
    "last\r\n";

// Settings follow the order of the switches and are not merged. Modem-type therefore appears
// twice: 3 from 3/J, then 60 for the /j of the next program line, which has no number of its own,
// the same value as in the 60/F before it.
const std::string kSettings =
    "Modem-type 3" + blanks(10) + ";refer to manual\r\n" + "first-limit 60" +
    blanks(8) + ";minutes\r\n" + "path-display no" + blanks(6) +
    ";(yes,no) paths displayed in A)rea command\r\n" + "Modem-type 60" +
    blanks(9) + ";refer to manual\r\n" + "default-priv 1" + blanks(8) +
    ";0 - 7; 2 is NORMAL, 5 is EXTRA\r\n";

TEST_F(BatchFileStep, ConvertsEveryLineAndWritesTheSettings) {
  add_file(mp, "RUN.BAT", kBatch);
  EXPECT_EQ(convert({"run"}), -1);

  EXPECT_EQ(file_bytes(mp, "PELKV12.BAT"), kBatchConverted);
  EXPECT_EQ(file_bytes(mp, "V11PELK.INI"), kSettings);
  EXPECT_EQ(file_bytes(mp, "RUN.BAT"), kBatch);
  // The first CR LF ends the typed answer; the other two are the step's closing lines.
  EXPECT_EQ(after_answer(), std::string(kPrompt) + "run\r\n\r\n\r\n");

  // The batch file, then PELKV12.BAT, then V11PELK.INI, closed in that order.
  EXPECT_EQ(calls_of(rec, CallKind::kCreate),
            (CallRecords{create_call("pelkv12.bat", 6),
                         create_call("v11pelk.ini", 7)}));
  EXPECT_EQ(
      calls_of(rec, CallKind::kClose),
      (CallRecords{close_call(5, 1), close_call(6, 1), close_call(7, 1)}));
  EXPECT_EQ(open_handle_count(mp), 0);
}

// The line reader delivers 79 characters at a time; PELKV12.BAT keeps each
// line whole, also when the file ends right behind a piece of 79.
TEST_F(BatchFileStep, LinesOfAnyLengthStayWhole) {
  // The lengths sit on both sides of one piece (79) and of two (158), and on both sides of 127, a
  // limit that must not touch ordinary lines. 300 takes four pieces: three of 79 and one of 63.
  for (size_t length : {78, 79, 80, 127, 128, 158, 159, 300}) {
    for (bool last : {false, true}) {
      SCOPED_TRACE(std::to_string(length) + (last ? " at the end" : ""));
      reset();
      const std::string line = "echo " + std::string(length - 5, 'x');
      const std::string rest = last ? "" : "\r\necho next\r\n";
      add_file(mp, "RUN.BAT", line + rest);
      convert({"run"});
      // A last line without a line end must gain exactly one CR LF, even at 79 or 158 characters,
      // where no text follows the last full piece.
      EXPECT_EQ(file_bytes(mp, "PELKV12.BAT"), line + (last ? "\r\n" : rest));
    }
  }
}

// A program line is converted from its first 127 characters, wherever the
// pieces split it; the rest of it is read and left out.
TEST_F(BatchFileStep, ProgramLineIsConvertedFromItsFirst127Characters) {
  const std::string modem_5 =
      "Modem-type 5" + blanks(10) + ";refer to manual\r\n";
  struct Case {
    size_t length;  // of the line, which ends in "5/j /2"
    std::string command, settings;
  };
  // At 80 the first piece ends behind "5/j /" and the 2 comes in the second, yet both switches are
  // seen. At 127 the 2 is the last character used; at 128 it is lost, but 5/j still counts. At 158
  // the tail starts at character 153, so neither switch is reached.
  const Case cases[] = {
      {79, "pelk  /2", modem_5},  {80, "pelk  /2", modem_5},
      {127, "pelk  /2", modem_5}, {128, "pelk ", modem_5},
      {158, "pelk ", ""},         {159, "pelk ", ""},
  };
  const std::string tail = "5/j /2";
  for (const Case& tc : cases) {
    for (bool last : {false, true}) {
      SCOPED_TRACE(std::to_string(tc.length) + (last ? " at the end" : ""));
      reset();
      // The 7 is the length of "pelk_e ", which makes the whole line tc.length characters long.
      // The following "7/i" line shows that skipping the rest of a long line stops at its end and
      // that switches outside a program line stay untouched.
      const std::string line =
          "pelk_e " + std::string(tc.length - 7 - tail.size(), 'x') + tail;
      add_file(mp, "RUN.BAT", line + (last ? "" : "\r\n7/i\r\n"));
      convert({"run"});
      EXPECT_EQ(file_bytes(mp, "PELKV12.BAT"),
                tc.command + "\r\n" + (last ? "" : "7/i\r\n"));
      EXPECT_EQ(file_bytes(mp, "V11PELK.INI"), tc.settings);
    }
  }
}

// A NUL ends the text of its piece, and that piece ends its line.
TEST_F(BatchFileStep, NulEndsALineWithinItsPiece) {
  const std::string nul(1, '\0');
  // Both lines fill their first piece with 79 characters (6 + 73 in the second), so each NUL falls
  // in the second piece. "cc" and "/j" behind the NULs are lost, which is why the settings hold
  // cd-bit but no Modem-type.
  add_file(mp, "RUN.BAT",
           std::string(79, 'a') + "bb" + nul + "cc\r\n" + "pelk_e" +
               std::string(73, ' ') + "4/v" + nul + "/j\r\n");
  convert({"run"});
  EXPECT_EQ(file_bytes(mp, "PELKV12.BAT"),
            std::string(79, 'a') + "bb\r\npelk \r\n");
  EXPECT_EQ(file_bytes(mp, "V11PELK.INI"),
            "cd-bit 4" + blanks(14) +
                ";serial status port mask bit; 1,2,4,8...128\r\n");
}

TEST_F(BatchFileStep, OutputsGoUnderThePrefix) {
  add_file(mp, "RUN.BAT", "pelk_e 2/j\r\n");
  // The prefix brings its own backslash, as it is simply put before the file names. It applies to
  // the outputs only: RUN.BAT is still found without it.
  set_prefix("OUT\\");
  convert({"run"});
  EXPECT_EQ(file_bytes(mp, "OUT\\PELKV12.BAT"), "pelk \r\n");
  EXPECT_EQ(file_bytes(mp, "OUT\\V11PELK.INI"),
            "Modem-type 2" + blanks(10) + ";refer to manual\r\n");
  EXPECT_FALSE(has_file(mp, "PELKV12.BAT"));
}

TEST_F(BatchFileStep, WithoutProgramLinesCopiesTheFileAndLeavesIniEmpty) {
  add_file(mp, "RUN.BAT", "echo one\r\necho two");
  convert({"run"});
  EXPECT_EQ(file_bytes(mp, "PELKV12.BAT"), "echo one\r\necho two\r\n");
  // Empty contents alone would not show that the file was created, since the test of failed
  // creates also reads "" for an output that could not be created.
  EXPECT_TRUE(has_file(mp, "V11PELK.INI"));
  EXPECT_EQ(file_bytes(mp, "V11PELK.INI"), "");
}

TEST_F(BatchFileStep, EmptyAnswerSkipsWithoutFilesOrClosingLines) {
  convert({""});
  const std::string skip = "No Batch File specified, skipping this step\r\n";
  EXPECT_EQ(after_answer(), std::string(kPrompt) + "\r\n" + skip);
  // The range covers the message and the CR LF just before it, hence the 2 added to its length.
  EXPECT_EQ(mp.channels.substr(mp.channels.size() - skip.size() - 2),
            std::string(skip.size() + 2, 'd'));
  EXPECT_TRUE(rec.calls.empty());
}

TEST_F(BatchFileStep, ExtensionRuleAndUpperCase) {
  struct Case {
    std::string answer, tried;
    bool found;
  };
  // The name is cut at its first dot, wherever that is, and .BAT is added: "a.b.c" tries A.BAT,
  // and "..\\run" loses even its directory and tries .BAT. Blanks are kept, and an 80-character
  // answer still gets the whole extension.
  const std::vector<Case> cases = {
      {"run", "RUN.BAT", true},
      {"run.cmd", "RUN.BAT", true},
      {"run.", "RUN.BAT", true},
      {"Run.Bat", "RUN.BAT", true},
      {"a.b.c", "A.BAT", false},
      {"..\\run", ".BAT", false},
      {"sub\\go", "SUB\\GO.BAT", true},
      {"   ", "   .BAT", false},
      {std::string(80, 'x'), std::string(80, 'X') + ".BAT", false},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.answer);
    reset();
    add_file(mp, "RUN.BAT", "echo\r\n");
    add_file(mp, "SUB\\GO.BAT", "echo\r\n");
    // The empty second answer ends the dialogue where the first name is not found; otherwise it
    // stays unread.
    convert({tc.answer, ""});
    ASSERT_FALSE(rec.calls.empty());
    EXPECT_EQ(rec.calls[0].kind, CallKind::kOpen);
    EXPECT_EQ(rec.calls[0].access, kAccessRead);
    EXPECT_EQ(rec.calls[0].name, tc.tried);
    const std::string not_found =
        "Can't find your batch file \"" + tc.tried + "\"\r\n";
    EXPECT_EQ(mp.transcript.find(not_found) != std::string::npos, !tc.found);
    EXPECT_EQ(has_file(mp, "PELKV12.BAT"), tc.found);
  }
}

TEST_F(BatchFileStep, NotFoundAsksAgainOfferingTheNameTried) {
  add_file(mp, "RUN.BAT", "echo\r\n");
  // Ctrl-R brings back the name as tried; the third answer names a file.
  convert({"nope", "\x12", "run"});
  const std::string not_found = "Can't find your batch file \"NOPE.BAT\"\r\n";
  EXPECT_EQ(after_answer(), std::string(kPrompt) + "nope\r\n" + not_found +
                                kPrompt + "NOPE.BAT\r\n" + not_found + kPrompt +
                                "run\r\n\r\n\r\n");
  EXPECT_EQ(file_bytes(mp, "PELKV12.BAT"), "echo\r\n");
}

TEST_F(BatchFileStep, RefusesToConvertAnOutputOntoItself) {
  struct Case {
    std::string prefix, answer, tried;
  };
  // The last case differs from the output's name in case, slash and extension, yet names the same
  // file once .BAT has replaced .x. Comparing the typed text with the output name would miss it.
  const std::vector<Case> cases = {
      {"", "pelkv12", "PELKV12.BAT"},
      {"OUT\\", "out\\pelkv12", "OUT\\PELKV12.BAT"},
      {"OUT\\", "out/pelkv12.x", "OUT/PELKV12.BAT"},
  };
  const std::string old_bat = "pelk_e /j\r\n";
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.answer);
    reset();
    if (!tc.prefix.empty()) set_prefix(tc.prefix);
    add_file(mp, tc.prefix + "PELKV12.BAT", old_bat);
    convert({tc.answer, ""});
    EXPECT_EQ(after_answer(),
              std::string(kPrompt) + tc.answer + "\r\n" + "Can't convert \"" +
                  tc.tried + "\" onto itself\r\n" + kPrompt + "\r\n" +
                  "No Batch File specified, skipping this step\r\n");
    EXPECT_EQ(file_bytes(mp, tc.prefix + "PELKV12.BAT"), old_bat);
    // The refusal has to come before any create, because creating the output would empty the very
    // file to be read.
    EXPECT_TRUE(calls_of(rec, CallKind::kCreate).empty());
    EXPECT_EQ(open_handle_count(mp), 0);
  }
}

// Replaces the platform's same_file with an answer that is neither yes nor no. The step must treat
// it like a yes, since a wrong no could cost the user the batch file.
int16_t cannot_tell(Platform*, const char*, const char*) {
  return -1;
}

TEST_F(BatchFileStep, UnsureWhetherTheBatchFileIsAnOutputRefusesIt) {
  add_file(mp, "RUN.BAT", "pelk_e 4/v\r\n");
  mp.base.same_file = cannot_tell;
  convert({"run", ""});
  EXPECT_EQ(after_answer(),
            std::string(kPrompt) + "run\r\n" +
                "Can't convert \"RUN.BAT\" onto itself\r\n" + kPrompt + "\r\n" +
                "No Batch File specified, skipping this step\r\n");
  EXPECT_TRUE(calls_of(rec, CallKind::kCreate).empty());
  EXPECT_EQ(file_bytes(mp, "RUN.BAT"), "pelk_e 4/v\r\n");
}

TEST_F(BatchFileStep, AfterARefusalAnotherNameIsConverted) {
  add_file(mp, "PELKV12.BAT", "pelk_e /j\r\n");
  add_file(mp, "RUN.BAT", "pelk_e 4/v\r\n");
  convert({"pelkv12", "run"});
  EXPECT_EQ(file_bytes(mp, "PELKV12.BAT"), "pelk \r\n");
  // PELKV12.BAT alone would not tell which file was read, as its old "pelk_e /j" also converts to
  // "pelk ". The settings do: cd-bit 4 comes from the 4/v in RUN.BAT, while the old file would
  // have given a Modem-type line.
  EXPECT_EQ(file_bytes(mp, "V11PELK.INI"),
            "cd-bit 4" + blanks(14) +
                ";serial status port mask bit; 1,2,4,8...128\r\n");
}

TEST_F(BatchFileStep, FailedCreateIsReportedAndTheOtherFileIsWritten) {
  struct Case {
    std::string prefix, failing_create, report;  // failing_create: a name
  };
  const std::vector<Case> cases = {
      {"", "pelkv12.bat", "Can't write PELKV12.BAT!\r\n"},
      {"", "v11pelk.ini", "Can't write V11PELK.INI!\r\n"},
      {"OUT\\", "OUT\\pelkv12.bat", "Can't write OUT\\PELKV12.BAT!\r\n"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.failing_create);
    reset();
    if (!tc.prefix.empty()) set_prefix(tc.prefix);
    add_file(mp, "RUN.BAT", kBatch);
    convert({"run"});
    // A first run without faults finds the number of the create to fail. Call numbers start at 1,
    // and 0 means that no such call was made.
    const uint32_t n = call_number(rec, CallKind::kCreate, tc.failing_create);
    ASSERT_NE(n, 0u);

    reset();
    if (!tc.prefix.empty()) set_prefix(tc.prefix);
    // The setup must match the first run exactly, or call n would no longer be the same create.
    add_file(mp, "RUN.BAT", kBatch);
    faults.fail_call = n;
    convert({"run"});
    EXPECT_EQ(after_answer(),
              std::string(kPrompt) + "run\r\n" + tc.report + "\r\n\r\n");
    const bool bat_failed = tc.report.find(".BAT") != std::string::npos;
    EXPECT_EQ(file_bytes(mp, tc.prefix + "PELKV12.BAT"),
              bat_failed ? "" : kBatchConverted);
    EXPECT_EQ(file_bytes(mp, tc.prefix + "V11PELK.INI"),
              bat_failed ? kSettings : "");
  }
}

// Every create or write of the run failed in turn: an output that did not
// come out whole is reported once, one that did is not.
TEST_F(BatchFileStep, EveryFailedWriteIsReported) {
  std::string batch;
  for (int i = 0; i < 40; ++i)
    batch += "pelk_e " + std::to_string(i) + "/j/f %1 /i\r\necho line " +
             std::to_string(i) + "\r\n";
  add_file(mp, "RUN.BAT", batch);
  convert({"run"});
  const std::string clean_bat = file_bytes(mp, "PELKV12.BAT");
  const std::string clean_ini = file_bytes(mp, "V11PELK.INI");
  // This is a copy because the loop resets the fixture and records new calls while it still walks
  // through this list.
  const CallRecords clean_calls = rec.calls;
  // More than 1024 bytes means more than two 512-byte buffers, so some writes happen during the
  // conversion and not only at the close.
  ASSERT_GT(clean_ini.size(), 1024u);

  int tried = 0;
  for (uint32_t n = 1; n <= clean_calls.size(); ++n) {
    const CallRecord& call = clean_calls[n - 1];
    if (call.kind != CallKind::kCreate && call.kind != CallKind::kWrite)
      continue;
    ++tried;
    SCOPED_TRACE(describe(call));
    reset();
    add_file(mp, "RUN.BAT", batch);
    faults.fail_call = n;
    faults.write_accepts = 7;
    convert({"run"});
    const std::string out = after_answer();
    // Whether an output came out whole is judged by its bytes, not by which call failed, so the
    // expected reports follow from what is really in the file.
    const bool bat_whole = file_bytes(mp, "PELKV12.BAT") == clean_bat;
    const bool ini_whole = file_bytes(mp, "V11PELK.INI") == clean_ini;
    EXPECT_FALSE(bat_whole && ini_whole);
    EXPECT_EQ(count_of(out, "Can't write PELKV12.BAT!\r\n"), bat_whole ? 0 : 1);
    EXPECT_EQ(count_of(out, "Can't write V11PELK.INI!\r\n"), ini_whole ? 0 : 1);
    EXPECT_EQ(out.substr(out.size() - 4), "\r\n\r\n");
    EXPECT_EQ(file_bytes(mp, "RUN.BAT"), batch);
    EXPECT_EQ(open_handle_count(mp), 0);
  }
  // Guards against a loop that passes because it found hardly any creates or writes to fail.
  EXPECT_GT(tried, 4);
}

// Each line goes to the file layer in one write with its CR LF, so a buffer
// that reaches the disk holds whole lines only.
TEST_F(BatchFileStep, BufferOnDiskHoldsWholeLines) {
  // 17 characters and CR LF: 26 lines fill 494 bytes, a 27th does not fit
  // the 512-byte buffer (its text alone would).
  std::string batch;
  for (int i = 0; i < 40; ++i) batch += "echo 123456789abc\r\n";
  add_file(mp, "RUN.BAT", batch);
  convert({"run"});
  CallRecords writes;
  // Handle 6 is PELKV12.BAT, the second file opened after the batch file's handle 5; the settings
  // file has 7.
  for (const CallRecord& call : calls_of(rec, CallKind::kWrite))
    if (call.handle == 6) writes.push_back(call);
  // After 26 lines, 494 + 17 = 511 would fit but 494 + 19 = 513 does not, so the buffer is written
  // out first. The other 14 lines make 14 * 19 = 266 bytes, written at the close.
  EXPECT_EQ(writes,
            (CallRecords{write_call(6, 494, 494), write_call(6, 266, 266)}));
  EXPECT_EQ(file_bytes(mp, "PELKV12.BAT"), batch);
}

// Odd bytes and odd program lines under the sanitizers.
TEST_F(BatchFileStep, GarbageBatchFileIsConvertedSafely) {
  // A fixed seed gives the same bytes on every run, so a failure can be repeated.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // Takes bits 16 to 23, as the low bits of such a generator repeat after short periods. The
    // unsigned multiplication wraps by definition.
    return static_cast<uint8_t>(seed >> 16);
  };
  const char kProgramChars[] = "/%0123456789ijpy2fgJ ,+\t";
  std::string batch;
  for (int line = 0; line < 300; ++line) {
    if (line % 3 == 0) {
      batch += "pelk_";
      const int length = next() % 120;
      // The - 1 keeps the literal's terminating NUL out of the choice.
      for (int i = 0; i < length; ++i)
        batch += kProgramChars[next() % (sizeof kProgramChars - 1)];
    } else {
      // These lines can hold any byte, including NUL, 0x1A, CR and LF, so there is no expected
      // text to compare with. The checks below cover only what holds for any input: a final CR LF,
      // an unchanged source, the closing lines and no write report.
      const int length = next() % 200;
      for (int i = 0; i < length; ++i) batch += static_cast<char>(next());
    }
    batch += "\r\n";
  }
  add_file(mp, "RUN.BAT", batch);
  convert({"run"});
  const std::string bat = file_bytes(mp, "PELKV12.BAT");
  EXPECT_FALSE(bat.empty());
  EXPECT_EQ(bat.substr(bat.size() - 2), "\r\n");
  EXPECT_EQ(file_bytes(mp, "RUN.BAT"), batch);
  EXPECT_EQ(after_answer().substr(after_answer().size() - 4), "\r\n\r\n");
  EXPECT_EQ(count_of(after_answer(), "Can't write"), 0);
}

}  // namespace
}  // namespace pelk::test
