// Console output reaches standard output as the program writes it: a line
// of the text-files step is out while the step still works, and a fatal
// signal then leaves it where it is.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "e2e/harness.h"
#include "e2e/transcript.h"
#include "step_answers.h"

namespace pelk::e2e {
namespace {

// The test stops reading and fills the pipe so that it has room for the
// answer's echo, the closing lines and the first copy line, and no more. Only
// a program that writes each line as it ends can put that line into the pipe
// before the last copy, which it cannot reach while its second line waits.
TEST(LiveOutput, CopyLinesGoOutWhileTheStepWorksAndStayAfterSigterm) {
  TempDir dir;
  ASSERT_EQ(make_installation("text NEWUSER1.BBS\n|first\nend\n"
                              "text NEWUSER2.BBS\n|second\nend\n"
                              "text SYSOP.LOG\n|night owl\nend\n",
                              dir.path),
            0);
  LiveRun run(dir.path);
  run.send(std::string("\r").append(
      answers_before(copy_text_files, {}, "", ModemFile::kMissing)));
  ASSERT_TRUE(run.read_until(kTextFilesHeader + kDoThis)) << run.shown;

  const std::string owed =
      "y\r\n\r\n\r\n"
      "Copying newuser1.bbs to newclr1.bbs: complete\r\n";
  const std::string next = "Copying newuser2.bbs to newclr2.bbs: complete\r\n";
  const size_t capacity = run.capacity();
  ASSERT_GT(capacity, owed.size());
  const std::string filler(capacity - owed.size(), '.');
  run.fill(filler);
  run.send("y\r");
  ASSERT_TRUE(run.wait_unread(capacity))
      << "the first copy line did not come while the step works";
  EXPECT_EQ(read_file(dir.path + "/NEWCLR1.BBS"), "first\r\n");
  EXPECT_FALSE(file_exists(dir.path + "/PELK.LOG"));

  const size_t before = run.shown.size();
  EXPECT_EQ(run.stop(SIGTERM), 128 + SIGTERM);
  const std::string after = run.shown.substr(before);
  ASSERT_EQ(after.substr(0, filler.size() + owed.size()), filler + owed);
  // The line of the copy under way, whole or in part, if the pipe took it.
  const std::string rest = after.substr(filler.size() + owed.size());
  EXPECT_EQ(rest, next.substr(0, rest.size()));
  EXPECT_FALSE(file_exists(dir.path + "/PELK.LOG"));
}

}  // namespace
}  // namespace pelk::e2e
