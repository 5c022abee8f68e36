/*
 * Scripts the dialogue that asks where the output files go and checks what it leaves behind. A
 * test puts the typed keys in mp.keys, and ask() runs the dialogue on them and hands back the path
 * prefix it wrote. The fixture keeps the screen text in mp.transcript and the platform calls in
 * rec.calls. Both go on growing when ask() runs twice in one test, so a test that compares them
 * after a second run has to clear them first.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "console/console_fixture.h"
#include "program/program.h"

namespace pelk::test {
namespace {

using namespace std::string_literals;

// The leading line break belongs to the prompt, so a repeated question shows it again right after
// the previous line end.
const std::string kPrompt =
    "\r\nDrive or subdirectory to put the version 12 files,\r\n"
    "or blank for current directory: ";
const std::string kCreate = "Subdirectory doesn't exist, create it now [y,n]: ";

class OutputDirectoryTest : public ConsoleTest {
 protected:
  // Runs the dialogue; fails the test when it ends the program instead.
  std::string ask() {
    char prefix[kPrefixSize];
    // The filler makes a missing terminator visible: without one, the returned string would run on
    // into the Z characters.
    std::fill(prefix, prefix + kPrefixSize, 'Z');
    // run_until_exit gives -1 when the dialogue returned normally, otherwise the exit code.
    const int code =
        run_until_exit(mp, [&] { ask_output_directory(platform(), prefix); });
    EXPECT_EQ(code, -1) << "the dialogue ended the program";
    // After an exit the buffer may still hold only filler with no terminator, so it is not read as
    // a string.
    return code == -1 ? std::string(prefix) : "<exited>";
  }
};

TEST_F(OutputDirectoryTest, EmptyAnswerPassesAtOnce) {
  mp.keys = "\r";
  EXPECT_EQ(ask(), "");
  EXPECT_EQ(mp.transcript, kPrompt + "\r\n");
  EXPECT_TRUE(all_through('d'));
  EXPECT_TRUE(rec.calls.empty());
}

TEST_F(OutputDirectoryTest, ExistingSubdirectoryWithAndWithoutSeparator) {
  add_directory(mp, "SUB");
  // The directory was added as SUB but is found as sub, and the prefix keeps the letters as typed.
  mp.keys = "sub\r";
  EXPECT_EQ(ask(), "sub\\");
  EXPECT_EQ(mp.transcript, kPrompt + "sub\r\n");
  EXPECT_EQ(rec.calls, CallRecords{attributes_call("sub", 16)});

  // Only the transcript is cleared here. rec.calls still holds the first query, so the second half
  // does not compare it.
  mp.transcript.clear();
  mp.keys = "SUB\\\r";
  EXPECT_EQ(ask(), "SUB\\");
  EXPECT_EQ(mp.transcript, kPrompt + "SUB\\\r\n");
}

TEST_F(OutputDirectoryTest, DriveAndRootPassWithoutAskingThePlatform) {
  // No drive Q was added, yet the answer passes: a drive or a root is judged by its text alone.
  // The drive gains a backslash, the root does not gain a second one.
  mp.keys = "Q:\r";
  EXPECT_EQ(ask(), "Q:\\");
  mp.keys = "\\\r";
  EXPECT_EQ(ask(), "\\");
  EXPECT_TRUE(rec.calls.empty());
}

TEST_F(OutputDirectoryTest, MissingSubdirectoryIsMadeOnYes) {
  mp.keys = "NEW\ry\r";
  EXPECT_EQ(ask(), "NEW\\");
  EXPECT_TRUE(has_directory(mp, "NEW"));
  EXPECT_EQ(mp.transcript, kPrompt + "NEW\r\n" + kCreate + "y\r\n");
  // The first query finds nothing, the directory is made, and a second query confirms it with 16.
  // The platform gets the bare name; the backslash goes only into the prefix.
  EXPECT_EQ(rec.calls, (CallRecords{attributes_call("NEW", -1),
                                    make_directory_call("NEW", 0),
                                    attributes_call("NEW", 16)}));
}

// After n the question comes again; Ctrl-R recalls the answer, while the
// creation question starts with an empty buffer of its own.
TEST_F(OutputDirectoryTest, NoAsksAgainWithTheAnswerForRecall) {
  mp.keys = "NEW\rn\r\x12\r\x12y\r";
  EXPECT_EQ(ask(), "NEW\\");
  EXPECT_EQ(mp.transcript, kPrompt + "NEW\r\n" + kCreate + "n\r\n" + kPrompt +
                               "NEW\r\n" + kCreate + "y\r\n");
  // The first round stops after its query because the answer was n, so two queries come before the
  // single make call.
  EXPECT_EQ(
      rec.calls,
      (CallRecords{attributes_call("NEW", -1), attributes_call("NEW", -1),
                   make_directory_call("NEW", 0), attributes_call("NEW", 16)}));
}

TEST_F(OutputDirectoryTest, AnswerNamingAFileCannotBeCreated) {
  add_file(mp, "FILE.TXT", "data");
  // The last two keys answer the repeated prompt: Ctrl-X leaves no mark in the transcript, and
  // Enter then gives an empty answer, which ends the dialogue.
  mp.keys = "FILE.TXT\ry\r\x18\r";
  EXPECT_EQ(ask(), "");
  const std::string failure = "Can't create it!\r\n";
  EXPECT_EQ(mp.transcript, kPrompt + "FILE.TXT\r\n" + kCreate + "y\r\n" +
                               failure + kPrompt + "\r\n");
  EXPECT_TRUE(all_through('d'));
  EXPECT_EQ(file_bytes(mp, "FILE.TXT"), "data");
  // A plain file reports 0 rather than -1, but it still counts as no directory and leads to the
  // creation question.
  EXPECT_EQ(rec.calls, (CallRecords{attributes_call("FILE.TXT", 0),
                                    make_directory_call("FILE.TXT", -1),
                                    attributes_call("FILE.TXT", 0)}));
}

// The mkdir result is not trusted either way: only the second test counts.
TEST_F(OutputDirectoryTest, RefusedMakeDirectoryAsksAgain) {
  // The parent A was never added. The final Enter answers the repeated prompt with an empty line.
  mp.keys = "A\\B\ry\r\r";
  EXPECT_EQ(ask(), "");
  EXPECT_EQ(mp.transcript, kPrompt + "A\\B\r\n" + kCreate + "y\r\n" +
                               "Can't create it!\r\n" + kPrompt + "\r\n");
  EXPECT_FALSE(has_directory(mp, "A\\B"));
}

// Only the first 64 characters are judged, made and recalled.
TEST_F(OutputDirectoryTest, LongAnswerIsCutToSixtyFourCharacters) {
  const std::string name = std::string(64, 'L');
  mp.keys = name + "TAIL\rn\r\x12\ry\r";
  EXPECT_EQ(ask(), name + "\\");
  EXPECT_EQ(mp.transcript, kPrompt + name + "TAIL\r\n" + kCreate + "n\r\n" +
                               kPrompt + name + "\r\n" + kCreate + "y\r\n");
  // Call 0 is the query of the first round, call 1 that of the second, and call 2 the make call
  // after y.
  EXPECT_EQ(rec.calls[0], attributes_call(name, -1));
  EXPECT_EQ(rec.calls[2], make_directory_call(name, 0));
}

// Trailing blanks go before the directory test, after the cut; blanks inside
// the answer stay and end the prefix as before.
TEST_F(OutputDirectoryTest, TrailingBlanksAreDropped) {
  struct Case {
    std::string typed, tested, prefix;
  };
  const std::string l63(63, 'L');
  // The l63 case fixes the order: cutting 63 letters, a blank and TAIL to 64 leaves one trailing
  // blank, which is then dropped. Trimming first would leave that blank in the name.
  const Case cases[] = {
      {"V12 ", "V12", "V12\\"}, {"V12   ", "V12", "V12\\"},
      {"   ", "", ""},          {l63 + " TAIL", l63, l63 + "\\"},
      {"A B ", "A B", "A"},     {"V12\\ ", "V12\\", "V12\\"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.typed);
    // V12 is made in more than one case, so each needs a fresh platform for its first query to
    // fail.
    reset();
    mp.keys = tc.typed + "\ry\r";
    EXPECT_EQ(ask(), tc.prefix);
    if (tc.tested.empty()) {
      EXPECT_TRUE(rec.calls.empty());
      continue;
    }
    // Asserted, not just expected, because the lines below index into the list.
    ASSERT_EQ(rec.calls.size(), 3u);
    EXPECT_EQ(rec.calls[0], attributes_call(tc.tested, -1));
    EXPECT_EQ(rec.calls[1], make_directory_call(tc.tested, 0));
    EXPECT_TRUE(has_directory(mp, tc.tested));
  }
}

TEST_F(OutputDirectoryTest, RecallBringsTheAnswerBackWithoutItsBlanks) {
  mp.keys = "NEW  \rn\r\x12\r\x12y\r";
  EXPECT_EQ(ask(), "NEW\\");
  EXPECT_EQ(mp.transcript, kPrompt + "NEW  \r\n" + kCreate + "n\r\n" + kPrompt +
                               "NEW\r\n" + kCreate + "y\r\n");
}

TEST_F(OutputDirectoryTest, OptionCharacterStopsThePrefixEarly) {
  add_directory(mp, "C:\\DIR");
  // With / as the option character the prefix ends before it, although the whole answer was
  // accepted as a directory. With - the slash is copied like other characters.
  mp.option_char = '/';
  mp.keys = "C:/DIR\r";
  EXPECT_EQ(ask(), "C:");
  mp.option_char = '-';
  mp.keys = "C:/DIR\r";
  EXPECT_EQ(ask(), "C:/DIR\\");
}

TEST_F(OutputDirectoryTest, EndOfInputEndsTheProgram) {
  mp.keys = "NEW\r";
  // Called directly, since ask() would report the exit as a failure. The keys run out at the
  // creation question.
  char prefix[kPrefixSize] = {};
  EXPECT_EQ(
      run_until_exit(mp, [&] { ask_output_directory(platform(), prefix); }), 1);
  EXPECT_EQ(mp.errors, "Pelk: end of input\r\n");
  EXPECT_EQ(mp.transcript, kPrompt + "NEW\r\n" + kCreate);
}

}  // namespace
}  // namespace pelk::test
