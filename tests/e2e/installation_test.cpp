// The fixture generator: every field lands at its offset, texts get their
// line ends, and a description with a mistake is refused with its line.
#include "installation.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/harness.h"

namespace pelk {
namespace {

// The bytes of the one file a description makes; fails on a parse error.
std::string only_file(const std::string& description) {
  Installation inst;
  std::string error;
  EXPECT_EQ(parse_installation(description, inst, error), 0) << error;
  EXPECT_EQ(inst.files.size(), 1u);
  // EXPECT_EQ lets the function go on after a failure, so an empty list has to be handled before
  // files[0].
  return inst.files.empty() ? std::string() : inst.files[0].second;
}

// The cast keeps bytes from 0x80 up positive where char is signed: 0xC8 gives 200, not -56. at()
// throws past the end, so a short record fails the test.
unsigned byte_at(const std::string& s, size_t offset) {
  return static_cast<unsigned char>(s.at(offset));
}
// Low byte first: 0x50 at offset and 0xC3 after it give 0xC350, which is 50000.
unsigned word_at(const std::string& s, size_t offset) {
  return byte_at(s, offset) | byte_at(s, offset + 1) << 8;
}

// Each value is looked up at a fixed offset of the 212-byte record, so a field that moves or
// changes width fails here.
TEST(Installation, AreaRecordFieldsAtTheirOffsets) {
  std::string r = only_file(
      "area SYSTEM.BBS\n"
      "  callers 181072\n"
      "  privilege -2\n"
      "  message-path C:\\MAIN\\\n"
      "  upload-path \"UP \"\n"
      "  download-path DOWN\\   \n"
      "  flags 1\n"
      "  quote-position 0x04030201\n"
      "end\n");
  ASSERT_EQ(r.size(), 212u);
  EXPECT_EQ(word_at(r, 0), 50000u);  // 181072 = 2 * 65536 + 50000
  // The high word of callers lies apart from the low word at 0.
  EXPECT_EQ(word_at(r, 206), 2u);
  // Negative numbers are stored as 16-bit two's complement: 65536 - 2 = 0xFFFE.
  EXPECT_EQ(word_at(r, 2), 0xFFFEu);
  // The explicit length keeps the final zero byte in the comparison: 8 characters and the
  // terminator make 9.
  EXPECT_EQ(r.substr(4, 9), std::string("C:\\MAIN\\\0", 9));
  // Quotes preserve the trailing blank that an unquoted value loses, as download-path shows.
  EXPECT_EQ(r.substr(124, 4), std::string("UP \0", 4));
  EXPECT_EQ(r.substr(164, 6), std::string("DOWN\\\0", 6));  // blanks dropped
  EXPECT_EQ(word_at(r, 204), 1u);
  EXPECT_EQ(r.substr(208, 4), "\x01\x02\x03\x04");
}

// Mixes named fields with the raw statements byte, word and bytes, the last two of which take an
// offset of their own.
TEST(Installation, UserRecordFieldsAndRawOverrides) {
  const std::string name36(36, 'N');
  std::string r = only_file(
      "user USER.BBS\n"
      "  name " +
      name36 +
      "\n"
      "  second-text Millbrook\n"
      "  pair 3 5 300\n"
      "  third-text PASS\n"
      "  setting-code 6\n"
      "  privilege 10\n"
      "  fourth-text 555-0100\n"
      "  byte-174 200\n"
      "  word-178 0x1234\n"
      "  word 132 -1\n"
      "  bytes 164 \"\\xAB\\x00\\xCD\"\n"
      "end\n");
  ASSERT_EQ(r.size(), 180u);
  EXPECT_EQ(r.substr(0, 36), name36);  // fills the field, no terminator
  EXPECT_EQ(r.substr(36, 10), std::string("Millbrook\0", 10));
  // The entry with index 3 is two words at 84: 5 is 05 00, and 300 = 0x012C is 2C 01.
  EXPECT_EQ(r.substr(84, 4), std::string("\x05\x00\x2C\x01", 4));
  EXPECT_EQ(r.substr(112, 5), std::string("PASS\0", 5));
  EXPECT_EQ(word_at(r, 130), 6u);
  EXPECT_EQ(word_at(r, 132), 0xFFFFu);
  EXPECT_EQ(word_at(r, 140), 10u);
  EXPECT_EQ(r.substr(142, 8), "555-0100");
  // The zero in the middle would end a plain literal, hence the length of 3.
  EXPECT_EQ(r.substr(164, 3), std::string("\xAB\0\xCD", 3));
  EXPECT_EQ(byte_at(r, 174), 200u);
  EXPECT_EQ(word_at(r, 178), 0x1234u);
}

TEST(Installation, EventAndNodeRecords) {
  std::string e = only_file(
      "event SCHED.BBS\n day All\n hour 9\n minute 5\n length 60\n"
      " state -1\n errorlevel 5\n tag X\nend\n"
      "event SCHED.BBS\n day 3\n tag z\nend\n");
  // Two statements that name the same file add to it: 2 records of 34 bytes.
  ASSERT_EQ(e.size(), 68u);
  // The word All is stored as 7, while a number such as the 3 in the second record is stored as it
  // is.
  EXPECT_EQ(word_at(e, 6), 7u);
  EXPECT_EQ(word_at(e, 8), 9u);
  EXPECT_EQ(word_at(e, 10), 5u);
  EXPECT_EQ(word_at(e, 14), 60u);
  EXPECT_EQ(word_at(e, 16), 0xFFFFu);
  EXPECT_EQ(word_at(e, 20), 5u);
  EXPECT_EQ(e[22], 'X');
  // The second record starts at 34, so its day is at 34 + 6 = 40.
  EXPECT_EQ(word_at(e, 34 + 6), 3u);
  EXPECT_EQ(e[34 + 22], 'z');

  std::string n = only_file(
      "node MAIL.SYS\n node 12\n net 345\n alt-node -1\n alt-net 65535\nend\n");
  ASSERT_EQ(n.size(), 174u);
  EXPECT_EQ(word_at(n, 0), 12u);
  EXPECT_EQ(word_at(n, 168), 345u);
  // -1 and 65535 end up as the same word; both spellings are accepted.
  EXPECT_EQ(word_at(n, 170), 0xFFFFu);
  EXPECT_EQ(word_at(n, 172), 0xFFFFu);
}

TEST(Installation, TextFilesAndLengths) {
  struct Case {
    const char* description;
    std::string bytes;
  };
  // A '|' starts a literal line, so "|end" and "|#" are text and blanks are kept. line and append
  // read quoted text with escapes, and bytes adds no line end. length pads with zeros or cuts: two
  // 180-byte users grow from 360 to 361, one 174-byte node shrinks to 173, and "12345" with its
  // line end is cut from 7 bytes to 2.
  const Case cases[] = {
      {"text A\n  |one\n|  two  \n|\nend\n", "one\r\n  two  \r\n\r\n"},
      {"text A lf\n|one\nline \"\\ttab\"\nend\n", "one\n\ttab\n"},
      {"text A\n|AB\nbytes CD\nend\n", "AB\r\nCD"},
      {"text A\n|x\nbytes \"\\x1A\"\nend\nappend A \"\\r\\n\\\\\"\n",
       "x\r\n\x1a\r\n\\"},
      {"text A\nend\n", ""},
      {"text A\n|end\n|#not a comment\nend\n", "end\r\n#not a comment\r\n"},
      {"user A\nend\nuser A\nend\nlength A 361\n", std::string(361, '\0')},
      {"node A\nend\nlength A 173\n", std::string(173, '\0')},
      {"text A\n|12345\nend\nlength A 2\n", "12"},
  };
  for (const Case& c : cases) {
    // Names the description in a failure, since all the cases share one assertion.
    SCOPED_TRACE(c.description);
    EXPECT_EQ(only_file(c.description), c.bytes);
  }
}

TEST(Installation, MistakesAreRefusedWithTheirLine) {
  struct Case {
    const char* description;
    const char* error;
  };
  const Case cases[] = {
      {"area S\n  colour red\nend\n", "line 2: no field colour"},
      {"user U\n  name "
       "0123456789012345678901234567890123456"
       "\nend\n",
       "line 2: name is longer than 36 bytes"},
      {"user U\n  privilege 70000\nend\n", "line 2: privilege out of range"},
      {"\n\nevent E\n  hour nine\nend\n", "line 4: not a number: nine"},
      {"text T\n|a\n", "has no \"end\""},
      {"text T\nline \"\\q\"\nend\n", "line 2: unknown escape"},
      {"text T\nline \"open\nend\n", "line 2: quoted text must end"},
      {"text T\nplain\nend\n", "line 2: a text line begins with '|'"},
      {"text /etc/T\nend\n", "line 1: names are relative"},
      {"directory A\\..\\..\\B\n", "line 1: names stay inside"},
      {"area S\n  word 211 1\nend\n", "line 2: offset outside the record"},
      {"frobnicate X\n", "line 1: unknown statement: frobnicate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    Installation inst;
    std::string error;
    EXPECT_EQ(parse_installation(c.description, inst, error), 1);
    // Matches part of the message, so the wording around it is free to change.
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

// Backslashes in names become directories on the host, parents are made as needed, and a directory
// statement needs no file in it.
TEST(Installation, WritesDirectoriesAndNestedFiles) {
  e2e::TempDir dir;
  ASSERT_EQ(
      e2e::make_installation("directory EMPTY\\ONE\n"
                             "text MSGS\\GENERAL\\DIR.BBS\n|General\nend\n",
                             dir.path),
      0);
  struct stat st;
  EXPECT_EQ(stat((dir.path + "/EMPTY/ONE").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(e2e::read_file(dir.path + "/MSGS/GENERAL/DIR.BBS"), "General\r\n");
}

TEST(Installation, CommandLineTool) {
  e2e::TempDir dir;
  // The arguments go to the tool as they are, through no shell: a path
  // with blanks in it stays one argument.
  auto run = [&](std::vector<std::string> args) {
    // args is the lambda's own copy. The insertion has to precede the data() calls below, because
    // it can move the strings.
    args.insert(args.begin(), MAKE_INSTALLATION_BINARY);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      const int null = open("/dev/null", O_WRONLY);
      // Silences the messages that the failing runs below are expected to print.
      if (null >= 0) dup2(null, 2);
      execv(argv[0], argv.data());
      // 127 lies outside the codes 0, 1 and 2 expected below, so a tool that could not be started
      // is not taken for one that refused.
      _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  e2e::write_file(dir.path + "/good.txt", "text OUT.TXT\n|hello\nend\n");
  e2e::write_file(dir.path + "/bad.txt", "text OUT.TXT\n");
  EXPECT_EQ(run({dir.path + "/good.txt", dir.path + "/out"}), 0);
  EXPECT_EQ(e2e::read_file(dir.path + "/out/OUT.TXT"), "hello\r\n");
  EXPECT_EQ(run({dir.path + "/bad.txt", dir.path + "/out2"}), 1);
  // A description that does not parse must leave nothing behind, not even the output directory.
  EXPECT_FALSE(e2e::file_exists(dir.path + "/out2"));
  EXPECT_EQ(run({dir.path + "/missing.txt", dir.path + "/out3"}), 1);
  // A missing argument gives 2, apart from the 1 for a description that is bad or cannot be read.
  EXPECT_EQ(run({dir.path + "/good.txt"}), 2);
}

}  // namespace
}  // namespace pelk
