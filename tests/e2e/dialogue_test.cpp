// The converter's whole console transcript, byte for byte, for the
// output-directory dialogue, the line editor and the frame of every step.
#include <gtest/gtest.h>

#include <cctype>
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

// ---------------------------------------------------------------- pieces

const std::string kErase = "\b \b";  // the echo of one erased character
// Stands in the transcript where the editor refuses a key, or a character beyond the 80th, instead
// of echoing it.
const std::string kBell = "\a";

using test::ends_with;
using test::repeat;

// A comma ends an entry; literals with no comma between them are joined, so "... the version 12 "
// and "files" are one line of output.
const std::string kOpening = lines({
    "Pelk version 11 to version 12 converter 1 Nov 89",
    "Reads the version 11 files of this directory and writes the version 12 "
    "files",
    "to the drive or subdirectory you name below. The version 11 files are "
    "only",
    "read, never changed. Each step tells what it does and asks first; answer "
    "n",
    "to leave a step out. Keep a backup of your system all the same.",
    "",
});

// Ends without a line end, because the echo of the answer follows on the same line. A run whose
// input ends here shows the prompt in just this form.
const std::string kDirectoryPrompt =
    "\r\nDrive or subdirectory to put the version 12 files,\r\n"
    "or blank for current directory: ";

// The directory prompt, the echo of what was typed, and the line end.
std::string directory_answer(const std::string& echo) {
  return kDirectoryPrompt + echo + kCrLf;
}

const std::string kCreateQuestion =
    "Subdirectory doesn't exist, create it now [y,n]: ";
// Comes after a y to the creation question that could not be carried out; the directory prompt
// then follows again.
const std::string kCantCreate = "Can't create it!\r\n";

// The question is the same each time it is asked, so a repeated question is written as several of
// these in a row, one for each answer.
std::string create_answer(const std::string& echo) {
  return kCreateQuestion + echo + kCrLf;
}

// The headers in step order; the modem step shows itself only when the
// directory holds PELKMDM.BBS.
std::vector<std::string> step_headers(bool with_modem_file) {
  std::vector<std::string> h{kSystemRecordHeader, kCallerRecordsHeader,
                             kAreasHeader, kEventsHeader, kBatchFileHeader};
  // Makes eight headers instead of seven. The first five keep their places either way, and the
  // text-files header stays last, which the loops over these headers rely on.
  if (with_modem_file) h.push_back(kModemLineHeader);
  h.push_back(kNodeNumbersHeader);
  h.push_back(kTextFilesHeader);
  return h;
}

// Every step presented and answered n.
std::string steps_declined(bool with_modem_file = false) {
  std::string s;
  for (const std::string& h : step_headers(with_modem_file))
    s += h + do_this("n");
  return s;
}
// The flag must agree with the one given to steps_declined and with whether the directory holds
// PELKMDM.BBS, since the modem step asks a question of its own and so needs an answer of its own.
std::string keys_declining_steps(bool with_modem_file = false) {
  return step_answers(
      {}, "", with_modem_file ? ModemFile::kPresent : ModemFile::kMissing);
}

// Every entry below root, as relative path -> contents ("<dir>" for one).
test::Snapshot snapshot(const std::string& root) {
  return test::snapshot(root, test::SnapshotEntries::kFilesAndDirectories);
}

// The error_code form makes a missing or unreadable path come out as false instead of throwing, so
// a test can ask about a directory that it expects not to be there.
bool is_directory(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// Uses EXPECT, so a run that ended badly still goes on to the caller's checks of its files. Not
// for runs that meet an unmapped drive: those write to standard error and exit with 3.
void expect_normal_end(const RunResult& r) {
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 0);
}

// ------------------------------------------------------- a plain session

TEST(Session, EmptyAnswerShowsEveryStepAndChangesNothing) {
  TempDir dir;
  // The first \r leaves the directory answer blank, which means the current directory; the
  // remaining keys answer n to the seven steps.
  RunResult r = run_pelkconv(dir.path, "\r" + keys_declining_steps());
  EXPECT_EQ(r.out, kOpening + directory_answer("") + steps_declined());
  expect_normal_end(r);
  EXPECT_TRUE(snapshot(dir.path).empty());
}

TEST(Session, ModemStepShowsItselfOnlyWithPelkmdmFile) {
  // Looked up ignoring case, like every input name.
  for (const char* name : {"PELKMDM.BBS", "pelkmdm.bbs", "PelkMdm.Bbs"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    // The description makes one file: the text behind the bar becomes a line of it, ended by CR
    // LF, and "end" closes the file.
    ASSERT_EQ(make_installation(std::string("text ") + name + "\n|ATZ\nend\n",
                                dir.path),
              0);
    // With the file there, the run needs one more n than on an empty directory, and shows the
    // modem header between those of the batch file and the node numbers.
    RunResult r = run_pelkconv(dir.path, "\r" + keys_declining_steps(true));
    EXPECT_EQ(r.out, kOpening + directory_answer("") + steps_declined(true));
    expect_normal_end(r);
  }
}

TEST(Session, SampleInstallationDeclinedThroughout) {
  TempDir dir;
  ASSERT_EQ(make_installation(
                read_file(EXAMPLES_DIR "/sample-installation.txt"), dir.path),
            0);
  const auto before = snapshot(dir.path);
  // Guards the comparison at the end: were the installation empty, before and after would be equal
  // without proving anything.
  ASSERT_GT(before.size(), 20u);
  RunResult r = run_pelkconv(dir.path, "\r" + keys_declining_steps(true));
  EXPECT_EQ(r.out, kOpening + directory_answer("") + steps_declined(true));
  expect_normal_end(r);
  EXPECT_EQ(snapshot(dir.path), before);
}

// Every step answered y, the output going to a new subdirectory, to the
// current directory, and to the current directory by another name: every
// v11 file is there afterwards with the same bytes.
TEST(Session, SourceFilesUnchangedAfterAFullRun) {
  // Each entry is the keys of the whole directory dialogue. V12 does not exist yet, so its entry
  // carries the y for the creation question; the current directory needs none.
  const char* const answers[] = {"V12\ry\r", "\r", ".\r"};
  for (const char* answer : answers) {
    SCOPED_TRACE(answer);
    TempDir dir;
    ASSERT_EQ(make_installation(
                  read_file(EXAMPLES_DIR "/sample-installation.txt"), dir.path),
              0);
    const auto before = snapshot(dir.path);
    std::string keys = answer + every_step_answers("PELK\r");
    RunResult r = run_pelkconv(dir.path, keys);
    expect_normal_end(r);
    // Just the opening is compared. What the steps print when they really convert is not this
    // test's subject; the files are.
    EXPECT_EQ(r.out.substr(0, kOpening.size()), kOpening);
    auto after = snapshot(dir.path);
    for (const auto& [name, bytes] : before) {
      SCOPED_TRACE(name);
      // Must come before the lookup below: operator[] would add a missing name with empty
      // contents, and a lost file that had been empty would then pass as unchanged.
      ASSERT_EQ(after.count(name), 1u);
      EXPECT_EQ(after[name], bytes);
    }
    EXPECT_GT(after.size(), before.size());  // the run wrote its files
  }
}

// ------------------------------------------------ the directory dialogue

TEST(DirectoryDialogue, ExistingSubdirectoryPassesAtOnce) {
  const HostRootTurn turn;  // some answers name the host's root
  // Letter case, either separator and a separator at the end make no difference to whether the
  // directory is found. The description below makes both SUB and SUB\INNER.
  const char* const answers[] = {"SUB",         "SUB\\", "SUB/",
                                 "sub",         "Sub\\", "SUB\\INNER",
                                 "sub/inner\\", "/",     "\\"};
  for (const char* answer : answers) {
    SCOPED_TRACE(answer);
    TempDir dir;
    ASSERT_EQ(make_installation("directory SUB\\INNER\n", dir.path), 0);
    const auto before = snapshot(dir.path);
    RunResult r = run_pelkconv(
        dir.path, std::string(answer) + "\r" + keys_declining_steps());
    // The steps follow the answer directly: a creation question in between would break the
    // equality. The answer is echoed as typed, not in the spelling found on disk.
    EXPECT_EQ(r.out, kOpening + directory_answer(answer) + steps_declined());
    expect_normal_end(r);
    EXPECT_EQ(snapshot(dir.path), before);
  }
}

TEST(DirectoryDialogue, EditedAnswerIsTheLineAsLeft) {
  TempDir dir;
  ASSERT_EQ(make_installation("directory SUB\n", dir.path), 0);
  // The backspace takes the X off, so the answer is SUB, which exists. Were SUBX judged instead,
  // the creation question would come and use up the first key meant for the steps.
  RunResult r = run_pelkconv(dir.path, "SUBX\b\r" + keys_declining_steps());
  EXPECT_EQ(r.out,
            kOpening + directory_answer("SUBX" + kErase) + steps_declined());
  expect_normal_end(r);
}

TEST(DirectoryDialogue, MissingSubdirectoryIsMadeOnYesAsTyped) {
  TempDir dir;
  RunResult r = run_pelkconv(dir.path, "NewDir\ry\r" + keys_declining_steps());
  EXPECT_EQ(r.out, kOpening + directory_answer("NewDir") + create_answer("y") +
                       steps_declined());
  expect_normal_end(r);
  // The name keeps the capitals and small letters of the answer, and the directory stays empty
  // because the steps were declined.
  EXPECT_EQ(snapshot(dir.path),
            (std::map<std::string, std::string>{{"NewDir", "<dir>"}}));
}

// Blanks typed behind the name are no part of it: the directory made and
// every output are V12.
TEST(DirectoryDialogue, TrailingBlanksAreDroppedFromTheAnswer) {
  TempDir dir;
  ASSERT_EQ(make_installation("text NEWUSER1.BBS\n|hello\nend\n", dir.path), 0);
  // The one step answered y copies NEWUSER1.BBS, so the name the dialogue settled on shows up both
  // in a notice and in the path of a real output file.
  RunResult r = run_pelkconv(
      dir.path,
      "V12  \ry\r" + step_answers({copy_text_files}, "", ModemFile::kMissing));
  expect_normal_end(r);
  // The echo keeps the two blanks; just the name made from the answer loses them. The comparison
  // stops after the creation answer, since the copy step's text follows.
  EXPECT_EQ(r.out.substr(0, kOpening.size() + directory_answer("V12  ").size() +
                                create_answer("y").size()),
            kOpening + directory_answer("V12  ") + create_answer("y"));
  // The notice spells the file names in small letters, while the file made on disk is NEWCLR1.BBS,
  // as the snapshot below shows.
  EXPECT_NE(r.out.find("Copying newuser1.bbs to V12\\newclr1.bbs: complete"),
            std::string::npos);
  EXPECT_EQ(snapshot(dir.path), (std::map<std::string, std::string>{
                                    {"NEWUSER1.BBS", "hello\r\n"},
                                    {"V12", "<dir>"},
                                    {"V12/NEWCLR1.BBS", "hello\r\n"}}));
}

// Decided by the first letter in either case: "Yes" counts as y, while the empty answer and "ok"
// bring the same question again, without going back to the directory prompt.
TEST(DirectoryDialogue, CreationQuestionRepeatsUntilYOrN) {
  TempDir dir;
  RunResult r =
      run_pelkconv(dir.path, "NEW\r\rok\rYes\r" + keys_declining_steps());
  EXPECT_EQ(r.out, kOpening + directory_answer("NEW") + create_answer("") +
                       create_answer("ok") + create_answer("Yes") +
                       steps_declined());
  expect_normal_end(r);
  EXPECT_TRUE(is_directory(dir.path + "/NEW"));
}

TEST(DirectoryDialogue, NoAsksAgainAndRecallKeysOfferThePreviousAnswer) {
  TempDir dir;
  // Ctrl-R brings back the whole answer; later Ctrl-D twice only "mi".
  std::string keys =
      "missing\rn\r"
      "\x12\rn\r"
      "\x04\x04\rn\r"
      "\r" +
      keys_declining_steps();
  RunResult r = run_pelkconv(dir.path, keys);
  EXPECT_EQ(r.out, kOpening + directory_answer("missing") + create_answer("n") +
                       directory_answer("missing") + create_answer("n") +
                       directory_answer("mi") + create_answer("n") +
                       directory_answer("") + steps_declined());
  expect_normal_end(r);
  EXPECT_TRUE(snapshot(dir.path).empty());
}

TEST(DirectoryDialogue, AnswersThatCannotBeMadeSayCantCreateIt) {
  struct Case {
    const char* answer;
    const char* why;
  };
  const Case cases[] = {
      {"notes.txt", "an ordinary file of that name"},
      {"NOTES.TXT", "the same file, named in other letters"},
      {"NOPE\\SUB", "its parent directory is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TempDir dir;
    ASSERT_EQ(make_installation("text notes.txt\n|keep me\nend\n", dir.path),
              0);
    // The y asks for the directory to be made, which fails; the next \r answers the repeated
    // directory prompt with a blank, so that the run can go on to its steps.
    RunResult r = run_pelkconv(
        dir.path, std::string(c.answer) + "\ry\r\r" + keys_declining_steps());
    EXPECT_EQ(r.out, kOpening + directory_answer(c.answer) +
                         create_answer("y") + kCantCreate +
                         directory_answer("") + steps_declined());
    expect_normal_end(r);
    // The failed attempt must leave the ordinary file as it was and add nothing beside it.
    EXPECT_EQ(
        snapshot(dir.path),
        (std::map<std::string, std::string>{{"notes.txt", "keep me\r\n"}}));
  }
}

TEST(DirectoryDialogue, DriveAnswers) {
  // What each answer should lead to. made matters just where asks is set: an answer that passes at
  // once creates nothing.
  struct Case {
    const char* answer;
    bool drive_c;  // PELK_DRIVE_C names DRIVEC, which holds SUB
    bool asks;     // the creation question comes (answered y)
    bool made;     // ... and DRIVEC/NEW is then made; else Can't create it!
  };
  // A bare drive passes without a question even when it is not mapped. A name on an unmapped drive
  // counts as missing, so it asks, and the y then fails. Drive C being mapped does nothing for
  // D:SUB.
  const Case cases[] = {
      {"C:", false, false, false},     {"q:", false, false, false},
      {"C:", true, false, false},      {"C:SUB", true, false, false},
      {"C:\\SUB", true, false, false}, {"c:sub\\", true, false, false},
      {"C:NEW", true, true, true},     {"C:\\NEW", true, true, true},
      {"C:SUB", false, true, false},   {"D:SUB", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.answer) + (c.drive_c ? " with" : " without") +
                 " PELK_DRIVE_C");
    TempDir dir;
    ASSERT_EQ(make_installation("directory DRIVEC\\SUB\n", dir.path), 0);
    std::vector<std::string> env;
    if (c.drive_c) env.push_back("PELK_DRIVE_C=" + dir.path + "/DRIVEC");
    std::string keys = std::string(c.answer) + "\r";
    std::string expected = kOpening + directory_answer(c.answer);
    // Keys and expected text grow together. For C:SUB without a mapping the keys become
    // "C:SUB\ry\r\r": the answer, the y that fails, and a blank for the prompt that comes back.
    if (c.asks) {
      keys += "y\r";
      expected += create_answer("y");
      if (!c.made) {
        keys += "\r";
        expected += kCantCreate + directory_answer("");
      }
    }
    RunResult r = run_pelkconv(dir.path, keys + keys_declining_steps(), env);
    EXPECT_EQ(r.out, expected + steps_declined());
    // A drive that could not be looked at ends the run incomplete.
    EXPECT_EQ(r.exit_code, r.err.empty() ? 0 : 3) << r.err;
    // An unmapped drive is said once, however often the dialogue meets it.
    const char letter = static_cast<char>(std::toupper(c.answer[0]));
    const std::string drive = std::string(1, letter) + ":";
    EXPECT_EQ(r.err, c.drive_c && letter == 'C'
                         ? ""
                         : "Pelk: drive " + drive +
                               " is not mapped; set "
                               "PELK_DRIVE_" +
                               drive.substr(0, 1) +
                               " to the directory that holds it\r\n");
    EXPECT_EQ(is_directory(dir.path + "/DRIVEC/NEW"), c.made);
    // DRIVEC and DRIVEC/SUB are there from the start, which makes two entries; DRIVEC/NEW is the
    // third.
    EXPECT_EQ(snapshot(dir.path).size(), c.made ? 3u : 2u);
  }
}

TEST(DirectoryDialogue, AnswerIsJudgedByItsFirst64Characters) {
  // 9 + 51 + 4 = 64 characters. The name ends in DONE, so a cut one character early would lose its
  // E, and a cut one character late would take in the E of EXTRAS.
  const std::string first64 =
      "Version12" + std::string(64 - 9 - 4, 'x') + "DONE";
  const std::string typed = first64 + "EXTRAS";  // 70 characters, all shown
  ASSERT_EQ(first64.size(), 64u);
  {
    // A directory with the full 70 characters does not exist, so judging the whole answer would
    // bring the creation question and change the transcript.
    SCOPED_TRACE("the directory of the first 64 exists");
    TempDir dir;
    ASSERT_EQ(make_installation("directory " + first64 + "\n", dir.path), 0);
    RunResult r = run_pelkconv(dir.path, typed + "\r" + keys_declining_steps());
    EXPECT_EQ(r.out, kOpening + directory_answer(typed) + steps_declined());
    expect_normal_end(r);
  }
  {
    SCOPED_TRACE("missing: the directory made has the first 64");
    TempDir dir;
    RunResult r =
        run_pelkconv(dir.path, typed + "\ry\r" + keys_declining_steps());
    EXPECT_EQ(r.out, kOpening + directory_answer(typed) + create_answer("y") +
                         steps_declined());
    expect_normal_end(r);
    // The echo alone cannot tell where the name was cut, since all 70 characters are shown; the
    // name on disk can.
    EXPECT_EQ(snapshot(dir.path),
              (std::map<std::string, std::string>{{first64, "<dir>"}}));
  }
}

// Whatever the option character, answers spelt with either separator that
// name an existing directory pass without the creation question.
TEST(DirectoryDialogue, OptionCharacterSettings) {
  const HostRootTurn turn;  // some answers name the host's root
  const char* const settings[] = {"", "SWITCHAR=-", "SWITCHAR=/"};
  const char* const answers[] = {"SUB/INNER", "SUB\\INNER\\", "SUB/",
                                 "C:/SUB",    "C:\\SUB",      "/"};
  for (const char* setting : settings) {
    for (const char* answer : answers) {
      SCOPED_TRACE(std::string(setting) + " " + answer);
      TempDir dir;
      ASSERT_EQ(make_installation("directory SUB\\INNER\n", dir.path), 0);
      // Drive C is the run's own directory, so C:/SUB and SUB name the same place and a single
      // installation serves all the answers.
      std::vector<std::string> env{"PELK_DRIVE_C=" + dir.path};
      // The empty setting puts no SWITCHAR in the list at all, rather than one with an empty
      // value.
      if (*setting) env.push_back(setting);
      RunResult r = run_pelkconv(
          dir.path, std::string(answer) + "\r" + keys_declining_steps(), env);
      EXPECT_EQ(r.out, kOpening + directory_answer(answer) + steps_declined());
      expect_normal_end(r);
    }
  }
}

// The output prefix the dialogue derives, as the text-files step shows it in
// its first copy notice (nothing to copy here, so nothing is written).
TEST(DirectoryDialogue, OutputPrefixAsTheTextFilesStepShowsIt) {
  const HostRootTurn turn;  // some answers name the host's root
  // 3 + 61 = 64 characters, the longest name the dialogue takes from an answer; with EXTRAS behind
  // it the case shows that the cut comes before the separator is added.
  const std::string first64 = "V12" + std::string(61, 'y');
  struct Case {
    const char* switchar;
    std::string answer;
    std::string prefix;
  };
  const Case cases[] = {
      {"", "", ""},
      {"", "SUB", "SUB\\"},
      {"", "sub", "sub\\"},
      {"", "SUB\\", "SUB\\"},
      {"", "SUB/", "SUB/"},
      {"", "\\", "\\"},
      {"", "C:", "C:\\"},
      {"", "C:SUB", "C:SUB\\"},
      {"", first64 + "EXTRAS", first64 + "\\"},
      {"-", "SUB/", "SUB/"},
      {"-", "C:/SUB", "C:/SUB\\"},
      {"/", "SUB\\INNER", "SUB\\INNER\\"},
      {"/", "C:/SUB", "C:"},  // copying stops at the option character
      {"/", "SUB/", "SUB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("SWITCHAR=") + c.switchar + " " + c.answer);
    TempDir dir;
    // Both directories are made beforehand, so none of the answers brings the creation question
    // into the expected text.
    ASSERT_EQ(
        make_installation("directory SUB\\INNER\ndirectory " + first64 + "\n",
                          dir.path),
        0);
    std::vector<std::string> env{"PELK_DRIVE_C=" + dir.path};
    if (*c.switchar) env.push_back(std::string("SWITCHAR=") + c.switchar);
    RunResult r = run_pelkconv(
        dir.path,
        c.answer + "\r" +
            step_answers({copy_text_files}, "", ModemFile::kMissing),
        env);
    std::string expected = kOpening + directory_answer(c.answer);
    // Goes through all headers but the last, which are answered n; the last is the text-files
    // step, answered y below. Writing i + 1 on the left avoids subtracting from an unsigned size.
    for (size_t i = 0; i + 1 < step_headers(false).size(); ++i)
      expected += step_headers(false)[i] + do_this("n");
    expected += kTextFilesHeader + do_this("y") + kCrLf + kCrLf +
                "Copying newuser1.bbs to " + c.prefix +
                "newclr1.bbs: original doesn't exist, skipping it\r\n";
    // Compared up to the end of the first copy notice, which is where the prefix shows; what the
    // step prints after it is left open.
    EXPECT_EQ(r.out.substr(0, expected.size()), expected);
    expect_normal_end(r);
  }
}

// ------------------------------------------------------- the line editor

// Keys typed at the first step's question, and what the transcript then
// shows from that question up to the next step's header; each answer ends
// as a no.
TEST(LineEditor, KeysAsTheTranscriptShowsThem) {
  // As many characters as the editor stores in one line; further ones ring the bell.
  const std::string x80(80, 'x');
  // keys is what is typed at the first step's question, with its end key; shown is the transcript
  // from that question on, with further questions where an answer was neither y nor n.
  struct Case {
    const char* name;
    std::string keys;
    std::string shown;
  };
  // Literals are split behind \x18 and \x15 because a following d, e or f would be read as more
  // digits of the escape. The two strings built with a length need care when changed: one holds a
  // zero, which would otherwise end it, and the other must count its ten keys. In the
  // 81st-character case y and z ring, the 80 x's are no valid answer, Ctrl-R brings them all back,
  // and Ctrl-X erases them before the n.
  const Case cases[] = {
      {"BS erases with back, blank, back", "yes\b\b\bn\r",
       do_this("yes" + repeat(kErase, 3) + "n")},
      {"DEL and Ctrl-S erase like BS", "ab\x7f\x13n\r",
       do_this("ab" + repeat(kErase, 2) + "n")},
      {"erase keys at the start do nothing", "\b\x7f\x13\x18n\r", do_this("n")},
      {"Ctrl-X, Ctrl-U, Ctrl-Y and Ctrl-C erase the line",
       "abc\x18"
       "de\x15"
       "fg\x19"
       "hi\x03"
       "n\r",
       do_this("abc" + repeat(kErase, 3) + "de" + repeat(kErase, 2) + "fg" +
               repeat(kErase, 2) + "hi" + repeat(kErase, 2) + "n")},
      {"keys the editor does not take ring the bell",
       std::string("\t\x1a\x01\x02\x05\x0b\x0c\x1f\x80\xff", 10) + "n\r",
       do_this(repeat(kBell, 10) + "n")},
      {"a zero and a second code: bell, then the key", std::string("\0n\r", 3),
       do_this(kBell + "n")},
      {"ESC ends the line and keeps it", "nope\x1b", do_this("nope")},
      {"LF ends the line", "n\n", do_this("n")},
      {"Ctrl-R recalls the erased rest", "nab\b\b\x12\r",
       do_this("nab" + repeat(kErase, 2) + "ab")},
      {"typing after an erase cuts the rest off", "nab\b\bx\x12\r",
       do_this("nab" + repeat(kErase, 2) + "x")},
      {"Ctrl-D recalls one character", "nx\b\b\x04\r",
       do_this("nx" + repeat(kErase, 2) + "n")},
      {"the 81st character rings and is not stored",
       x80 + "yz\r"
             "\x12\x18n\r",
       do_this(x80 + kBell + kBell) + kDoThis + x80 + repeat(kErase, 80) + "n" +
           kCrLf},
      {"the empty answer asks again", "\rn\r", do_this("") + do_this("n")},
      {"a leading blank is neither y nor n", " n\rn\r",
       do_this(" n") + do_this("n")},
      {"an upper-case N and what follows it count as no", "No thanks\r",
       do_this("No thanks")},
      {"the question asked again offers the answer to recall",
       "maybe\r\x12\x18n\r",
       do_this("maybe") + kDoThis + "maybe" + repeat(kErase, 5) + "n" + kCrLf},
      {"an end key after Ctrl-D twice returns those two alone",
       "abcdef\r\x04\x04\r\x12\x18n\r",
       do_this("abcdef") + do_this("ab") + kDoThis + "ab" + repeat(kErase, 2) +
           "n" + kCrLf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Three parts in order: a blank directory answer, the keys under test, and an n for each later
    // step. A case that left its question unanswered would swallow keys meant for the next step
    // and show up in the transcript.
    RunResult r = run_pelkconv(
        dir.path,
        "\r" + c.keys + answers_after_the_first({}, "", ModemFile::kMissing));
    std::string expected =
        kOpening + directory_answer("") + kSystemRecordHeader + c.shown;
    // Starts at 1 because the first step's header and question are already in the expected text.
    for (size_t i = 1; i < step_headers(false).size(); ++i)
      expected += step_headers(false)[i] + do_this("n");
    EXPECT_EQ(r.out, expected);
    expect_normal_end(r);
  }
}

// ----------------------------------------------------------- end of input

// Input that ends while the program waits for a key: "Pelk: end of input"
// on standard error, exit code 1, the files of the finished steps whole and
// nothing of a later one. On an empty directory the whole transcript is
// known; on the sample installation its end, and which outputs exist.
TEST(EndOfInput, AtEachKindOfQuestionEndsTheProgram) {
  const std::string sample = read_file(EXAMPLES_DIR "/sample-installation.txt");
  // An empty sample would turn the sample cases below into runs on an empty directory.
  ASSERT_FALSE(sample.empty());
  TempDir whole;
  ASSERT_EQ(make_installation(sample, whole.path), 0);
  // A complete run on the sample supplies the right contents of each output, so the interrupted
  // runs can be held to the same bytes without expected files of their own.
  const RunResult complete =
      run_pelkconv(whole.path, "\r" + every_step_answers("PELK\r"));
  ASSERT_EQ(complete.exit_code, 0) << complete.err;
  const test::Snapshot finished = snapshot(whole.path);

  // kWhole compares the full transcript; kEnd just its tail, for runs on the sample installation.
  enum class Shown { kWhole, kEnd };
  // The later fields have defaults so that short rows can stop early. A row that sets one of them
  // must spell out those before it, as the one with kClosed does.
  struct Case {
    const char* where;
    std::string installation;
    std::string keys;
    std::string shown;
    Shown how = Shown::kWhole;
    std::vector<std::string> outputs = {};  // those of the finished steps
    bool made_subdirectory = false;         // NEW12
    KeysVia keys_via = KeysVia::kPipe;
  };
  const std::string opened = kOpening + directory_answer("");
  // Stops right after the batch-file header, before its question, so that a case can go on with
  // either an n or a y.
  const std::string steps_before_the_modem_step =
      opened + kSystemRecordHeader + do_this("n") + kCallerRecordsHeader +
      do_this("n") + kAreasHeader + do_this("n") + kEventsHeader +
      do_this("n") + kBatchFileHeader;
  const std::vector<std::string> four_steps = {"PELK.SYS", "CALLER.SYS",
                                               "V11AREAS.INI", "V11EVENTS.INI"};
  // The outputs follow from how far the answers reach. Before the areas step, with the earlier
  // steps answered y, two steps are finished, hence PELK.SYS and CALLER.SYS. At the batch-file
  // name that step has said y but written nothing yet, hence the first four files. NEW12 is made
  // just in the case that also answers y to the creation question.
  const Case cases[] = {
      {"at the directory prompt", "", "", kOpening + kDirectoryPrompt},
      {"halfway through a directory answer", "", "SU",
       kOpening + kDirectoryPrompt + "SU"},
      {"at the creation question", "", "missing\r",
       kOpening + directory_answer("missing") + kCreateQuestion},
      {"at the creation question asked again", "", "missing\rx\r",
       kOpening + directory_answer("missing") + create_answer("x") +
           kCreateQuestion},
      {"at the first step's question", "", "\r",
       opened + kSystemRecordHeader + kDoThis},
      {"at a step question asked again", "", "\rmaybe\r",
       opened + kSystemRecordHeader + do_this("maybe") + kDoThis},
      {"at the modem step's question", "text PELKMDM.BBS\n|ATZ\nend\n",
       "\r" + answers_before(convert_modem_line),
       steps_before_the_modem_step + do_this("n") + kModemLineHeader + kDoThis},
      {"at the batch-file name prompt", "",
       "\r" + answers_before(convert_batch_file) + "y\r",
       steps_before_the_modem_step + do_this("y") +
           "Enter the name of your batch file: "},
      {"at the last step's question", "",
       "\r" + answers_before(copy_text_files, {}, "", ModemFile::kMissing),
       opened +
           steps_declined().substr(
               0, steps_declined().size() - do_this("n").size()) +
           kDoThis},
      // The sample installation.
      {"at the directory prompt, sample", sample, "", kDirectoryPrompt,
       Shown::kEnd},
      {"halfway through a directory answer, sample", sample, "NEW1",
       kDirectoryPrompt + "NEW1", Shown::kEnd},
      {"at the creation question, sample", sample, "NEW12\r", kCreateQuestion,
       Shown::kEnd},
      {"at the first step question after making the directory",
       sample,
       "NEW12\ry\r",
       kDoThis,
       Shown::kEnd,
       {},
       true},
      {"at the third step question",
       sample,
       "\r" + answers_before(convert_areas, all_steps()),
       kDoThis,
       Shown::kEnd,
       {"PELK.SYS", "CALLER.SYS"}},
      {"at the batch-file name prompt, sample", sample,
       "\r" + answers_before(convert_batch_file, all_steps()) + "y\r",
       "Enter the name of your batch file: ", Shown::kEnd, four_steps},
      {"halfway through the batch-file name", sample,
       "\r" + answers_before(convert_batch_file, all_steps()) + "y\rPE",
       "Enter the name of your batch file: PE", Shown::kEnd, four_steps},
      {"at the modem question, its input open", sample,
       "\r" + answers_before(convert_modem_line), kDoThis, Shown::kEnd},
      {"at the last step question, sample",
       sample,
       "\r" + answers_before(copy_text_files, all_steps(), "PELK\r"),
       kDoThis,
       Shown::kEnd,
       {"PELK.SYS", "CALLER.SYS", "V11AREAS.INI", "V11EVENTS.INI",
        "PELKV12.BAT", "V11PELK.INI"}},
      {"with standard input not open at all",
       sample,
       "",
       kDirectoryPrompt,
       Shown::kEnd,
       {},
       false,
       KeysVia::kClosed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    TempDir dir;
    ASSERT_EQ(make_installation(c.installation, dir.path), 0);
    // Taken before the run, so it holds the installation alone; the outputs of finished steps are
    // added further down.
    test::Snapshot expected = snapshot(dir.path);
    RunOptions options;
    options.keys_via = c.keys_via;
    RunResult r = run_pelkconv(dir.path, c.keys, options);
    if (c.how == Shown::kWhole)
      EXPECT_EQ(r.out, c.shown);
    else
      EXPECT_TRUE(ends_with(r.out, c.shown)) << r.out;
    EXPECT_EQ(r.err, "Pelk: end of input\r\n");
    EXPECT_EQ(r.exit_code, 1);
    // at() throws if the complete run did not make the file, so a misspelt name in a case cannot
    // pass as an empty file.
    for (const std::string& name : c.outputs)
      expected[name] = finished.at(name);
    if (c.made_subdirectory) expected["NEW12"] = "<dir>";
    // Equality of the whole snapshot checks both directions: finished outputs are complete, and no
    // file of the interrupted step or a later one is left behind.
    EXPECT_EQ(snapshot(dir.path), expected);
    EXPECT_EQ(is_directory(dir.path + "/NEW12"), c.made_subdirectory);
  }
}

// ------------------------------------------------------------- start-up

TEST(StartUp, StackSizeRequest) {
  struct Case {
    std::vector<std::string> args;
    bool accepted;
  };
  // Sizes from 1 to 65535 are taken, with blanks around them allowed. In the last case the bad
  // size is reported rather than the extra x, so the size is judged before the second argument is
  // refused.
  const Case cases[] = {
      {{"=4096"}, true}, {{"=65535"}, true},  {{" =1 "}, true},
      {{"=0"}, false},   {{"=65536"}, false}, {{"=12k"}, false},
      {{"="}, false},    {{"=-5"}, false},    {{"=0", "x"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    TempDir dir;
    RunResult r =
        run_pelkconv(dir.path, "\r" + keys_declining_steps(), {}, c.args);
    if (c.accepted) {
      EXPECT_EQ(r.out, kOpening + directory_answer("") + steps_declined());
      expect_normal_end(r);
    } else {
      // Unlike a refused argument, this message goes to standard output and the exit code is 1,
      // not 2.
      EXPECT_EQ(r.out, "Pelk: Bad stack size\r\n");
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.exit_code, 1);
    }
  }
}

// A command line the program does not take is refused before anything
// else: one line on standard error naming the argument, exit code 2, nothing
// on standard output, no key read and no file made, even with the keys of a
// whole run waiting. --dry-run with another word too: no preview asked for
// may turn into a real run.
TEST(StartUp, AnyOtherArgumentIsRefused) {
  struct Case {
    std::vector<std::string> args;
    const char* named;
  };
  // The message names the first argument that cannot be taken. A help word or --dry-run counts
  // just when it stands alone, so "--help x" names x and a second --dry-run is refused. A valid
  // size such as =100 is passed over and the argument after it named.
  const Case cases[] = {
      {{"/srv/board"}, "/srv/board"},
      {{"-v"}, "-v"},
      {{"--hepl"}, "--hepl"},
      {{"help"}, "help"},
      {{"-H"}, "-H"},
      {{"--dry-run", "x"}, "x"},
      {{"--dry-run", "--dry-run"}, "--dry-run"},
      {{"V12"}, "V12"},
      {{"--help", "x"}, "x"},
      {{"x", "--help"}, "x"},
      {{"--version", "--help"}, "--help"},
      {{"=100", "/srv"}, "/srv"},
      {{"=100", "=200"}, "=200"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    TempDir dir;
    RunResult r =
        run_pelkconv(dir.path, "y\r" + keys_declining_steps(), {}, c.args);
    // Empty output also means that the opening text was not printed, so the refusal comes before
    // the dialogue starts.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("Pelk: unexpected argument \"") + c.named +
                         "\": run pelkconv in the directory that holds the "
                         "version 11 files (pelkconv --help tells more)\r\n");
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_TRUE(snapshot(dir.path).empty());
  }
}

// The whole command line one help word: the answer, exit code 0, no files
// and no dialogue. The lines end as the host's text files do, so a shell's
// $(pelkconv --version) holds no carriage return.
TEST(StartUp, HelpAndVersion) {
  // The same words as the first line of kOpening, but ended by LF alone.
  const std::string title =
      "Pelk version 11 to version 12 converter 1 Nov 89\n";
  for (const char* word : {"--help", "-h", "-?", "/?", "--version"}) {
    SCOPED_TRACE(word);
    TempDir dir;
    RunResult r = run_pelkconv(dir.path, "", {}, {word});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(snapshot(dir.path).empty());
    EXPECT_EQ(r.out.find('\r'), std::string::npos);
    if (std::string(word) == "--version") {
      // PELKCONV_VERSION must be a string literal, since it is joined to its neighbours at compile
      // time.
      EXPECT_EQ(r.out, title + "pelkconv " PELKCONV_VERSION "\n");
    } else {
      // 16 is the length of "Usage: pelkconv " with its closing blank; the count must follow if
      // that text changes.
      EXPECT_EQ(r.out.substr(0, title.size() + 16), title + "Usage: pelkconv ");
      EXPECT_NE(r.out.find("PELK_DRIVE_<L>"), std::string::npos);
      EXPECT_EQ(r.out.find("Drive or subdirectory"), std::string::npos);
    }
  }
}

// A help or version text that could not be written is a failure, said on
// standard error, as a tool's output that went nowhere must be.
TEST(StartUp, HelpOrVersionIntoAFullDeviceFails) {
  if (!file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  for (const char* word : {"--help", "--version"}) {
    SCOPED_TRACE(word);
    TempDir dir;
    RunOptions options;
    options.args = {word};
    // The shell takes what follows the prefix as $0 and $@, sends its output to /dev/full, where
    // writes fail for lack of space, and is replaced by the program through exec. The exit code
    // checked below is therefore the program's own.
    options.command_prefix = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/full"};
    RunResult r = run_pelkconv(dir.path, "", options);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err,
              "Pelk: standard output could not be written: No space left on "
              "device\r\n");
  }
}

}  // namespace
}  // namespace pelk::e2e
