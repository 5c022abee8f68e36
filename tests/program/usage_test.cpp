// The usage text and the version answer a command line of one help word only.
#include <memory>
#include <string>
#include <vector>

#include "console/console_fixture.h"
#include "program/program.h"
#include "program/version.h"

namespace pelk::test {
namespace {

class HelpRequest : public ConsoleTest {};

TEST_F(HelpRequest, OnlyAWholeCommandLineOfOneWordCounts) {
  enum Answer { kNone, kUsage, kVersion };
  struct Case {
    const char* command_line;
    Answer answer;
  };
  const Case cases[] = {
      {"--help", kUsage},
      {"-h", kUsage},
      {"-?", kUsage},
      {"/?", kUsage},
      {" /?", kUsage},
      {"\t--help  ", kUsage},
      {"--version", kVersion},
      {" --version", kVersion},
      {"", kNone},
      {"--help x", kNone},
      {"x --help", kNone},
      {"--HELP", kNone},
      {"-help", kNone},
      {"/h", kNone},
      {"--versions", kNone},
      {"-", kNone},
      {"=100", kNone},
      {"=--help", kNone},
  };
  // This build's host is POSIX: its text files end their lines in LF.
  const std::string title = std::string(kTitleLine) + "\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command_line);
    reset();
    EXPECT_EQ(answer_help_request(platform(), c.command_line),
              c.answer == kNone ? 0 : 1);
    if (c.answer == kNone) {
      EXPECT_EQ(mp.transcript, "");
    }
    if (c.answer == kVersion) {
      EXPECT_EQ(mp.transcript, title + kVersionLine + "\n");
    }
    if (c.answer == kUsage) {
      EXPECT_EQ(mp.transcript.substr(0, title.size()), title);
      EXPECT_EQ(mp.transcript.substr(title.size(), 16), "Usage: pelkconv ");
    }
    EXPECT_TRUE(all_through('s'));
    EXPECT_TRUE(rec.calls.empty());
  }
}

// Each host's text: every line fits an 80-column screen and ends as the
// host's text files do; it shows every form of the command line and every
// exit code by number, and says only what is true on that host.
TEST_F(HelpRequest, EachHostsUsageTextSaysWhatIsTrueThere) {
  struct Case {
    HostKind host;
    const char* line_end;
    std::vector<const char*> named;
    std::vector<const char*> not_named;
  };
  const std::vector<const char*> every_host = {"Usage: pelkconv ",
                                               "pelkconv =N",
                                               "pelkconv --help",
                                               "pelkconv --version",
                                               "pelkconv --dry-run",
                                               "Ctrl-R",
                                               "ESC",
                                               "DISK FULL!!!",
                                               "\n  0 ",
                                               "\n  1 ",
                                               "\n  2 ",
                                               "\n  3 ",
                                               "no other arguments"};
  const Case cases[] = {
      {HostKind::kPosix,
       "\n",
       {"Ctrl-\\", "PELK_DRIVE_<L>", "SWITCHAR", "\n  130 ",
        "another converter"},
       {"Ctrl-Break", "DOS's own"}},
      {HostKind::kWindows,
       "\r\n",
       {"Ctrl-Break", "SWITCHAR", "another converter"},
       {"Ctrl-\\", "PELK_DRIVE", "130"}},
      {HostKind::kDos,
       "\r\n",
       {"Ctrl-Break", "DOS's own", "DOS older than 2.0"},
       {"Ctrl-\\", "PELK_DRIVE", "SWITCHAR", "130", "another converter"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.host));
    reset();
    print_usage(platform(), c.host);
    EXPECT_EQ(text_line_end(c.host), std::string(c.line_end));
    const std::string text = mp.transcript;
    ASSERT_GT(text.size(), 2u);
    const std::string end = c.line_end;
    ASSERT_EQ(text.substr(text.size() - end.size()), end);
    // Every line ends in exactly the host's line end.
    std::string joined;
    size_t at = 0;
    for (size_t stop; (stop = text.find(end, at)) != std::string::npos;
         at = stop + end.size()) {
      const std::string line = text.substr(at, stop - at);
      EXPECT_LE(line.size(), 79u) << line;
      EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
      joined += "\n" + line;
    }
    EXPECT_EQ(at, text.size());
    for (const char* named : every_host)
      EXPECT_NE(joined.find(named), std::string::npos) << named;
    for (const char* named : c.named)
      EXPECT_NE(joined.find(named), std::string::npos) << named;
    for (const char* named : c.not_named)
      EXPECT_EQ(joined.find(named), std::string::npos) << named;
  }
}

// The answer to a help word is all the program does: when the platform says
// it did not reach standard output, the run fails (its line is the host's).
TEST_F(HelpRequest, AnswerThatCouldNotBeWrittenFailsTheRun) {
  const std::string failure =
      "Pelk: standard output could not be written: No space left on "
      "device\r\n";
  for (const char* command_line : {"--help", "--version", " /? "}) {
    for (bool fails : {false, true}) {
      SCOPED_TRACE(std::string(command_line) + (fails ? ", failing" : ""));
      reset();
      if (fails) mp.console_failure = failure;
      auto converter = std::make_unique<Converter>();
      converter->platform = platform();
      EXPECT_EQ(run_converter(*converter, command_line), fails ? 1 : 0);
      EXPECT_EQ(mp.errors, fails ? failure : "");
      EXPECT_EQ(mp.transcript.substr(0, sizeof kTitleLine - 1), kTitleLine);
      EXPECT_TRUE(rec.calls.empty());
    }
  }
}

}  // namespace
}  // namespace pelk::test
