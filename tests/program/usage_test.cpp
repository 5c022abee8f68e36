// The usage text and the version answer a command line of one help word only.
#include <string>

#include "console/console_fixture.h"
#include "program/program.h"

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
  const std::string title = std::string(kTitleLine) + "\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command_line);
    reset();
    EXPECT_EQ(answer_help_request(platform(), c.command_line),
              c.answer == kNone ? 0 : 1);
    if (c.answer == kNone) {
      EXPECT_EQ(mp.transcript, "");
    }
    if (c.answer == kVersion) {
      EXPECT_EQ(mp.transcript, title);
    }
    if (c.answer == kUsage) {
      EXPECT_EQ(mp.transcript.substr(0, title.size()), title);
      EXPECT_GT(mp.transcript.size(), title.size());
    }
    EXPECT_TRUE(all_through('s'));
    EXPECT_TRUE(rec.calls.empty());
  }
}

// Every line fits an 80-column screen and ends in CR LF, and the text names
// what the operator needs: the keys, the environment, the exit codes.
TEST_F(HelpRequest, UsageTextFitsTheScreenAndNamesWhatItPromises) {
  ASSERT_EQ(answer_help_request(platform(), "--help"), 1);
  const std::string& text = mp.transcript;
  ASSERT_EQ(text.substr(text.size() - 2), "\r\n");
  for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos;
       at = end + 2) {
    const std::string line = text.substr(at, end - at);
    EXPECT_LE(line.size(), 79u) << line;
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
  }
  for (const char* named :
       {"Ctrl-R", "Ctrl-\\", "ESC", "PELK_DRIVE_<L>", "SWITCHAR", "Exit codes",
        "DISK FULL!!!", "--dry-run"})
    EXPECT_NE(text.find(named), std::string::npos) << named;
}

}  // namespace
}  // namespace pelk::test
