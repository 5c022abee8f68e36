// The four text conversions through the real binary: PELKV12.BAT and
// V11PELK.INI, the modem line, the node numbers and the renamed text files,
// on the real file system, including files that are the same file under
// another name and a disk that fills up during a copy.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "e2e/transcript.h"
#include "step_answers.h"
#include "test_helpers.h"

namespace pelk::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kAnsweredYes = "Do you want to do this [y,n]: y\r\n";

// After "|" a line is kept as it stands, leading blanks included, which the second program line
// needs.
const char kFixture[] = R"(
  text RUN.BAT
    |@echo off
    |PELK_E 5/I %1 /2 3/J 60/F /Y
    |  pelk_e /j /p >nul
    |c:\bbs\pelk_e /y
    |
    bytes "\x1A"
  end
  text PELKMDM.BBS
    |ATZ S0=0
    |never used
  end
  node MAIL.SYS
    node 12
    net 345
    alt-node 13
    alt-net 345
  end
  text NEWUSER1.BBS
    |Welcome aboard
    bytes "\x1A"
  end
  text YELL.BBS
    |Paging the operator
  end
  text WELCOME1.BBS
    |Hello
  end
  text C.HLP
    |help
  end
  append SYSOP.LOG "21:14 NIGHT OWL\r\n"
)";

const std::string kFixtureBat =
    "@echo off\r\n"
    "PELK    5/i %1 /2\r\n"
    "  pelk \r\n"
    "c:\\bbs\\pelk_e /y\r\n"
    "\r\n";

// Three blocks in step order: five lines from the batch file, the modem lines from ;MAKE on, then
// the node numbers. 3/J, 60/F and /Y give the first three lines; the bare /j further down has no
// number of its own and takes the 60 last read, and /p gives default-priv 1. From PELKMDM.BBS only
// the first line is used.
const std::string kFixtureIni =
    "Modem-type 3          ;refer to manual\r\n"
    "first-limit 60        ;minutes\r\n"
    "path-display no      ;(yes,no) paths displayed in A)rea command\r\n"
    "Modem-type 60         ;refer to manual\r\n"
    "default-priv 1        ;0 - 7; 2 is NORMAL, 5 is EXTRA\r\n"
    ";MAKE SURE the modem is NOT in auto-answer (ATS0=1)\r\n"
    ";Please refer to the \"Modem Basics\" appendix\r\n"
    ";modem-string ATZ S0=0   ;special initialization\r\n"
    "node 12              ;your node number\r\n"
    "net 345               ;your net number\r\n"
    "alt_node 13          ;your alternate node number\r\n"
    "alt_net 345           ;your alternate net number\r\n";

using test::snapshot;  // every regular file, by its relative path

// The lines of a text whose every line ends in CR LF, without them.
std::vector<std::string> crlf_lines(const std::string& text) {
  // Text after the last CR LF is kept as a line of its own: "a\r\nb" gives a and b, as does
  // "a\r\nb\r\n", and an empty text gives no lines.
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t end; (end = text.find("\r\n", at)) != std::string::npos;
       at = end + 2)
    lines.push_back(text.substr(at, end - at));
  if (at != text.size()) lines.push_back(text.substr(at));
  return lines;
}

// The first word of the line begins with "pelk_" in any case.
bool starts_program(const std::string& line) {
  // Blanks, tabs, commas and plus signs may stand before the word. The npos test must come first,
  // since npos + 5 wraps round to 4 and the length check could then pass.
  const size_t start = line.find_first_not_of(" \t,+");
  if (start == std::string::npos || line.size() < start + 5) return false;
  std::string word = line.substr(start, 5);
  for (char& ch : word) ch = static_cast<char>(std::tolower(ch));
  return word == "pelk_";
}

std::string tail_of(const std::string& text, size_t n) {
  // A text shorter than n comes back whole; otherwise the subtraction would wrap and substr throw.
  return text.size() < n ? text : text.substr(text.size() - n);
}

TEST(TextSteps, FixtureDialogueAndFilesWithoutPrefix) {
  TempDir dir;
  ASSERT_EQ(make_installation(kFixture, dir.path), 0);
  const RunResult r = run_pelkconv(
      dir.path, "\r" + step_answers({convert_batch_file, convert_modem_line,
                                     convert_node_numbers, copy_text_files},
                                    "run\r"));
  EXPECT_EQ(r.exit_code, 0) << r.err;

  // Without an output directory only the copies under a new name are made, so welcome1.bbs is not
  // mentioned. The order of the lines is the order of the copies, including those whose original
  // is missing.
  const std::string expected =
      kBatchFileHeader + kAnsweredYes +
      "Enter the name of your batch file: run" + "\r\n\r\n\r\n" +
      kModemLineHeader + kAnsweredYes + "\r\n\r\n" + kNodeNumbersHeader +
      kAnsweredYes + "\r\n\r\n" + kTextFilesHeader + kAnsweredYes +
      "\r\n\r\n"
      "Copying newuser1.bbs to newclr1.bbs: complete\r\n"
      "Copying newuser2.bbs to newclr2.bbs: original doesn't exist, "
      "skipping it\r\n"
      "Copying qnewuser.bbs to newclr.qst: original doesn't exist, "
      "skipping it\r\n"
      "Copying anewuser.bbs to newclr.ans: original doesn't exist, "
      "skipping it\r\n"
      "Copying bulletin.bbs to bulletin.1: original doesn't exist, "
      "skipping it\r\n"
      "Copying question.bbs to mainsect.qst: original doesn't exist, "
      "skipping it\r\n"
      "Copying answers.bbs to mainsect.ans: original doesn't exist, "
      "skipping it\r\n"
      "Copying c.hlp to change.hlp: complete\r\n"
      "Copying yell.bbs to page.bbs: complete\r\n"
      "Copying mailer.log to pelknet.log: original doesn't exist, "
      "skipping it\r\n"
      "Copying sysop.log to pelk.log: complete\r\n";
  EXPECT_EQ(tail_of(r.out, expected.size()), expected);

  EXPECT_EQ(read_file(dir.path + "/PELKV12.BAT"), kFixtureBat);
  EXPECT_EQ(read_file(dir.path + "/V11PELK.INI"), kFixtureIni);
  // Copies keep the end-of-file mark, unlike the converted batch file.
  EXPECT_EQ(read_file(dir.path + "/NEWCLR1.BBS"), "Welcome aboard\r\n\x1a");
  EXPECT_EQ(read_file(dir.path + "/PAGE.BBS"), "Paging the operator\r\n");
  EXPECT_EQ(read_file(dir.path + "/PELK.LOG"), "21:14 NIGHT OWL\r\n");
  EXPECT_EQ(read_file(dir.path + "/CHANGE.HLP"), "help\r\n");
}

TEST(TextSteps, DuplicatesAndAppendsUnderAPrefix) {
  TempDir dir;
  ASSERT_EQ(make_installation(kFixture, dir.path), 0);
  // Made as V12 but answered as v12: the directory is found in either case, while messages show
  // the prefix as typed.
  fs::create_directory(dir.path + "/V12");
  // A V11PELK.INI from an earlier run, ending in an end-of-file mark.
  write_file(dir.path + "/V12/V11PELK.INI", "node 1\r\n\x1a");
  // Batch step left out: the modem and node blocks go behind what is there.
  const RunResult r = run_pelkconv(
      dir.path,
      "v12\r" + step_answers({convert_modem_line, convert_node_numbers,
                              copy_text_files}));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The old content stays, its end-of-file mark included, and the new lines go after it. The
  // fixture text is cut at ;MAKE because the batch step's lines are absent here.
  EXPECT_EQ(read_file(dir.path + "/V12/V11PELK.INI"),
            "node 1\r\n\x1a" + kFixtureIni.substr(kFixtureIni.find(";MAKE")));
  EXPECT_FALSE(file_exists(dir.path + "/V12/PELKV12.BAT"));

  EXPECT_NE(r.out.find("Copying welcome1.bbs to v12\\welcome1.bbs: complete"
                       "\r\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("Copying quotes.bbs to v12\\quotes.bbs: original "
                       "doesn't exist, skipping it\r\n"),
            std::string::npos);
  EXPECT_EQ(read_file(dir.path + "/V12/WELCOME1.BBS"), "Hello\r\n");
  EXPECT_EQ(read_file(dir.path + "/V12/NEWCLR1.BBS"), "Welcome aboard\r\n\x1a");
  EXPECT_EQ(read_file(dir.path + "/V12/CHANGE.HLP"), "help\r\n");
  // A file that gets a new name is not also copied under its old one.
  EXPECT_FALSE(file_exists(dir.path + "/V12/C.HLP"));
}

TEST(TextSteps, BatchNameDialogue) {
  TempDir dir;
  // The answer is cut at its first dot and .BAT added. So ..\start becomes .BAT, which Ctrl-R
  // brings back for the second try, and start.cmd becomes start.BAT, which finds Start.Bat in
  // spite of the case.
  write_file(dir.path + "/Start.Bat", "pelk_e 7/i\r\n");
  // Not found (with the name recalled by Ctrl-R), then any extension.
  const RunResult r =
      run_pelkconv(dir.path, "\r" + step_answers({convert_batch_file},
                                                 "..\\start\r\x12\rstart.cmd\r",
                                                 ModemFile::kMissing));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string expected =
      kAnsweredYes +
      "Enter the name of your batch file: ..\\start\r\n"
      "Can't find your batch file \".BAT\"\r\n"
      "Enter the name of your batch file: .BAT\r\n"
      "Can't find your batch file \".BAT\"\r\n"
      "Enter the name of your batch file: start.cmd\r\n\r\n\r\n";
  EXPECT_NE(r.out.find(kBatchFileHeader + expected), std::string::npos)
      << r.out;
  EXPECT_EQ(read_file(dir.path + "/PELKV12.BAT"), "pelk    7/i\r\n");
  // 7/i stays on the program line, so no option is left for V11PELK.INI.
  EXPECT_EQ(read_file(dir.path + "/V11PELK.INI"), "");

  // An empty answer: the step ends without files and without closing lines.
  TempDir empty;
  const RunResult s = run_pelkconv(
      empty.path,
      "\r" + step_answers({convert_batch_file}, "\r", ModemFile::kMissing));
  // The next header right after the message shows that the closing lines are absent. It is the
  // node step's, as without PELKMDM.BBS the modem step does not show.
  EXPECT_NE(s.out.find("Enter the name of your batch file: \r\n"
                       "No Batch File specified, skipping this step\r\n" +
                       kNodeNumbersHeader),
            std::string::npos);
  EXPECT_TRUE(fs::is_empty(empty.path));
}

// The batch file named is one of the outputs: it is refused, nothing is
// created or emptied, and the name is asked for again.
TEST(TextSteps, BatchFileIsNeverConvertedOntoItself) {
  TempDir dir;
  const std::string old_bat = "pelk_e 3/j\r\n";
  write_file(dir.path + "/PELKV12.BAT", old_bat);
  write_file(dir.path + "/V11PELK.INI", "private yes\r\n");
  // A hard link: SETTINGS.BAT and V11PELK.INI are one file, which comparing names would not
  // reveal.
  ASSERT_EQ(link((dir.path + "/V11PELK.INI").c_str(),
                 (dir.path + "/SETTINGS.BAT").c_str()),
            0)
      << std::strerror(errno);
  // Also the absolute name of the directory, in other case.
  std::string absolute = dir.path + "/pelkv12";
  for (char& ch : absolute)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);

  struct Case {
    std::string directory, answer, tried;
  };
  const std::vector<Case> cases = {
      {"", "pelkv12", "PELKV12.BAT"},       {"", "settings", "SETTINGS.BAT"},
      {"", absolute, absolute + ".BAT"},    {".", "pelkv12", "PELKV12.BAT"},
      {dir.path, "pelkv12", "PELKV12.BAT"},
  };
  // The cases share one directory, so the file checks at the end of a round also show that the
  // next one starts from whole files.
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.directory + " " + tc.answer);
    // The second return is an empty answer to the repeated question and ends the step.
    const RunResult r = run_pelkconv(
        dir.path, tc.directory + "\r" +
                      step_answers({convert_batch_file}, tc.answer + "\r\r",
                                   ModemFile::kMissing));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("Can't convert \"" + tc.tried +
                         "\" onto itself\r\n"
                         "Enter the name of your batch file: \r\n"
                         "No Batch File specified, skipping this step\r\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(read_file(dir.path + "/PELKV12.BAT"), old_bat);
    EXPECT_EQ(read_file(dir.path + "/V11PELK.INI"), "private yes\r\n");
  }
}

// The output prefix names the current directory: the duplicates would be
// copies onto themselves, and are skipped.
TEST(TextSteps, CopiesOntoThemselvesAreSkipped) {
  TempDir dir;
  ASSERT_EQ(make_installation(kFixture, dir.path), 0);
  // Taken once before both rounds: the second round finds the first one's renamed copies in place
  // and must still leave the originals alone.
  const auto before = snapshot(dir.path);
  for (const std::string& directory : {std::string("."), dir.path}) {
    SCOPED_TRACE(directory);
    const RunResult r = run_pelkconv(
        dir.path, directory + "\r" + step_answers({copy_text_files}));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string prefix = directory + "\\";
    EXPECT_NE(r.out.find("Copying welcome1.bbs to " + prefix +
                         "welcome1.bbs: same file, skipping it\r\n"),
              std::string::npos)
        << r.out;
    // The renamed copy goes to another file in the same directory, so it is made as usual.
    EXPECT_NE(
        r.out.find("Copying sysop.log to " + prefix + "pelk.log: complete\r\n"),
        std::string::npos);
    for (const auto& [name, bytes] : before)
      EXPECT_EQ(read_file(dir.path + "/" + name), bytes) << name;
  }
}

// Every step answered y, with and without an output directory: no file that
// was there before changes by a single byte.
TEST(TextSteps, SampleSourcesStayByteIdenticalAfterAllSteps) {
  for (const std::string directory : {"", "V12"}) {
    SCOPED_TRACE(directory);
    TempDir dir;
    ASSERT_EQ(make_installation(
                  read_file(EXAMPLES_DIR "/sample-installation.txt"), dir.path),
              0);
    // The modem step shows only when this file exists; without it the prepared answers would go to
    // the wrong questions.
    ASSERT_TRUE(file_exists(dir.path + "/PELKMDM.BBS"));
    const auto before = snapshot(dir.path);
    if (!directory.empty()) fs::create_directory(dir.path + "/" + directory);
    const RunResult r =
        run_pelkconv(dir.path, directory + "\r" + every_step_answers());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out.find("Can't"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Disk Full"), std::string::npos);
    EXPECT_EQ(tail_of(r.out, 2), "\r\n");
    for (const auto& [name, bytes] : before)
      EXPECT_EQ(read_file(dir.path + "/" + name), bytes) << name;
    const std::string out = directory.empty() ? dir.path : dir.path + "/V12";
    // One line for each line of PELK.BAT, the 101-character remark included;
    // only the program lines differ.
    const std::vector<std::string> old_lines =
        crlf_lines(before.at("PELK.BAT"));
    const std::vector<std::string> new_lines =
        crlf_lines(read_file(out + "/PELKV12.BAT"));
    // Has to stop the test on a mismatch, as the loop indexes both lists by the same i.
    ASSERT_EQ(new_lines.size(), old_lines.size());
    for (size_t i = 0; i < old_lines.size(); ++i) {
      const bool program = starts_program(old_lines[i]);
      // Works both ways: a program line must differ from the old one, any other line must be
      // equal.
      EXPECT_EQ(new_lines[i] == old_lines[i], !program) << old_lines[i];
      if (program) {
        EXPECT_FALSE(starts_program(new_lines[i])) << new_lines[i];
      }
    }
    EXPECT_NE(read_file(out + "/V11PELK.INI").find("node "), std::string::npos);
    EXPECT_NE(read_file(out + "/V11PELK.INI").find(";modem-string "),
              std::string::npos);
    EXPECT_EQ(read_file(out + "/CHANGE.HLP"), read_file(dir.path + "/C.HLP"));
    // Keeps the comparison above from passing on two empty texts.
    EXPECT_NE(read_file(out + "/CHANGE.HLP"), "");
  }
}

// Garbage in every input of the four steps: the run ends normally, copies
// are byte for byte, and no input changes. (Run by the sanitizer build too.)
TEST(TextSteps, GarbageInputsAreHandled) {
  // A fixed seed gives the same bytes on every run. The lambda holds it by reference, so each call
  // goes on where the last stopped; unsigned overflow wraps by definition, and bits 16 to 23
  // become the byte.
  uint32_t seed = 2024;
  auto bytes = [&seed](size_t n) {
    std::string text;
    for (size_t i = 0; i < n; ++i) {
      seed = seed * 1103515245u + 12345u;
      text += static_cast<char>(seed >> 16);
    }
    return text;
  };
  TempDir dir;
  // The lines carry 0 to 199 garbage bytes, those with odd i behind pelk_e, so that the handling
  // of program options gets garbage too.
  std::string batch;
  for (int i = 0; i < 200; ++i)
    batch += (i % 2 ? "pelk_e" : "") + bytes(static_cast<size_t>(i)) + "\n";
  write_file(dir.path + "/RUN.BAT", batch);
  write_file(dir.path + "/PELKMDM.BBS", bytes(500));
  write_file(dir.path + "/MAIL.SYS", bytes(174));
  write_file(dir.path + "/BULLETIN.BBS", bytes(30000));
  write_file(dir.path + "/SYSOP.LOG", bytes(511));
  const auto before = snapshot(dir.path);

  const RunResult r = run_pelkconv(
      dir.path, "\r" + step_answers({convert_batch_file, convert_modem_line,
                                     convert_node_numbers, copy_text_files},
                                    "run\r"));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.find("Can't"), std::string::npos);
  for (const auto& [name, content] : before)
    EXPECT_EQ(read_file(dir.path + "/" + name), content) << name;
  EXPECT_EQ(read_file(dir.path + "/BULLETIN.1"), before.at("BULLETIN.BBS"));
  EXPECT_EQ(read_file(dir.path + "/PELK.LOG"), before.at("SYSOP.LOG"));
  EXPECT_EQ(tail_of(read_file(dir.path + "/PELKV12.BAT"), 2), "\r\n");
}

// A macro because GTEST_SKIP returns from the function it stands in; in a helper it would leave
// only the helper and the test would go on.
#define SKIP_UNLESS_MOUNTED(disk) \
  if (!(disk).mounted) GTEST_SKIP() << (disk).skip_reason()

TEST(TextSteps, FullDiskDuringACopyStopsTheStep) {
  TempDir dir;
  // Numbered lines make each part of the log distinct, so a lost or repeated chunk shows in the
  // prefix comparison.
  std::string log;
  for (int i = 0; log.size() < 200000; ++i)
    log += "line " + std::to_string(i) + " of the mailer log\r\n";
  write_file(dir.path + "/MAILER.LOG", log);
  write_file(dir.path + "/SYSOP.LOG", "sysop\r\n");
  SmallDisk disk(dir.path + "/OUT", 64 * 1024);
  SKIP_UNLESS_MOUNTED(disk);

  const RunResult r = run_pelkconv(
      dir.path,
      "out\r" + step_answers({copy_text_files}, "", ModemFile::kMissing));
  // A full disk ends this step but does not change the exit code, which stays 0; the caller
  // records step stops with 1 instead.
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string tail =
      "Copying mailer.log to out\\pelknet.log: Disk Full!\r\n";
  // The message is the last output: no further copies are tried, which is why PELK.LOG, next in
  // the list, must not exist.
  EXPECT_EQ(tail_of(r.out, tail.size()), tail) << r.out;
  const std::string partial = read_file(dir.path + "/OUT/PELKNET.LOG");
  // What fitted stays on the disk and must be an unbroken front part of the log.
  EXPECT_GT(partial.size(), 0u);
  EXPECT_LT(partial.size(), log.size());
  EXPECT_EQ(partial, log.substr(0, partial.size()));
  EXPECT_FALSE(file_exists(dir.path + "/OUT/PELK.LOG"));
  EXPECT_EQ(read_file(dir.path + "/MAILER.LOG"), log);
}

// Outputs that do not fit are reported, each once, before the closing lines.
TEST(TextSteps, FullDiskWritesAreReported) {
  TempDir dir;
  std::string batch;
  for (int i = 0; batch.size() < 20000; ++i)
    batch += "echo line " + std::to_string(i) + "\r\n";
  write_file(dir.path + "/RUN.BAT", batch);
  write_file(dir.path + "/PELKMDM.BBS", "ATZ\r\n");
  // A disk of 4096 bytes for about 20000 bytes of batch file: the first output fills it and leaves
  // no room for V11PELK.INI.
  SmallDisk disk(dir.path + "/OUT", 4096);
  SKIP_UNLESS_MOUNTED(disk);

  const RunResult r = run_pelkconv(
      dir.path, "out\r" + step_answers({convert_batch_file, convert_modem_line},
                                       "run\r"));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The batch file holds no program line, so its step has nothing to write to V11PELK.INI and
  // reports only PELKV12.BAT. The failed V11PELK.INI is reported by the modem step.
  EXPECT_NE(r.out.find("Enter the name of your batch file: run\r\n"
                       "Can't write out\\PELKV12.BAT!\r\n\r\n\r\n" +
                       kModemLineHeader + kAnsweredYes +
                       "Can't write out\\V11PELK.INI!\r\n\r\n\r\n"),
            std::string::npos)
      << r.out;
  const std::string bat = read_file(dir.path + "/OUT/PELKV12.BAT");
  // The echo lines pass through unchanged, so the part on disk can be compared with the batch file
  // itself.
  EXPECT_EQ(bat, batch.substr(0, bat.size()));
  EXPECT_LT(bat.size(), batch.size());
}

}  // namespace
}  // namespace pelk::e2e
