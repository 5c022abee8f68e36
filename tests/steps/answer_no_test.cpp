// Every step in the driver's order, answered n on the sample installation:
// the step returns, prints nothing after the answer, and touches no file. The
// modem step alone opens its input before it asks (it asks only when the file
// is there), and closes it again.
#include <iterator>
#include <map>
#include <string>
#include <utility>

#include "step_fixture.h"
#include "test_helpers.h"

namespace pelk::test {
namespace {

class AnswerNo : public StepTest, public ::testing::WithParamInterface<Step> {};

// The file system as names, kinds and bytes.
std::map<std::string, std::pair<bool, std::string>> files_of(
    const MemoryPlatform& mp) {
  std::map<std::string, std::pair<bool, std::string>> files;
  for (const auto& [name, node] : mp.nodes)
    files[name] = {node.directory, node.bytes};
  return files;
}

// The calls a step makes before its question.
CallRecords calls_before_the_question(Step step) {
  if (step == convert_modem_line)
    return {open_call("pelkmdm.bbs", kAccessRead, 5), close_call(5, 1)};
  return {};
}

TEST_P(AnswerNo, TouchesNothing) {
  const std::string sample = read_file(EXAMPLES_DIR "/sample-installation.txt");
  ASSERT_FALSE(sample.empty());
  install(sample);
  const auto before = files_of(mp);
  EXPECT_EQ(run(GetParam(), "n"), -1);
  EXPECT_NE(mp.transcript.find("[y,n]: n\r\n"), std::string::npos);
  EXPECT_EQ(after_answer(), "");
  EXPECT_EQ(rec.calls, calls_before_the_question(GetParam()));
  EXPECT_EQ(files_of(mp), before);
}

std::string step_name(const ::testing::TestParamInfo<Step>& info) {
  return "Step" + std::to_string(info.index + 1);
}

INSTANTIATE_TEST_SUITE_P(EachStep, AnswerNo,
                         ::testing::ValuesIn(std::begin(kStepOrder),
                                             std::end(kStepOrder)),
                         step_name);

}  // namespace
}  // namespace pelk::test
