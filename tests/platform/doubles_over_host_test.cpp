// The recorder and the fault injector over the real host, in a scratch
// directory: a failed call never reaches the disk, a short write stores
// only its part, and the records show what the caller saw.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "doubles/fault_injector.h"
#include "doubles/recorder.h"
#include "platform/platform.h"
#include "test_helpers.h"

namespace pelk::test {
namespace {

namespace fs = std::filesystem;

// Stacks the recorder on the fault injector on the host platform, with p as the top layer. The
// tests use bare file names, so the working directory of the whole process is moved to the scratch
// directory and must be put back.
class DoublesOverHost : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pelk-doubles-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
    ASSERT_EQ(chdir(root.c_str()), 0);
    fault_injector_init(faults, host_platform());
    recorder_init(rec, &faults.base);
    p = &rec.base;
  }

  void TearDown() override {
    // Leaves the scratch directory before deleting it. The error_code overload keeps a failed
    // removal from throwing.
    EXPECT_EQ(chdir(old_cwd), 0);
    std::error_code error;
    fs::remove_all(root, error);
  }

  std::string root;
  char old_cwd[4096];
  FaultInjector faults;
  Recorder rec;
  Platform* p = nullptr;
};

TEST_F(DoublesOverHost, FaultsAndRecordsOnRealFiles) {
  faults.fail_call = 1;
  EXPECT_EQ(p->create(p, "first.txt"), -1);
  EXPECT_TRUE(snapshot(root).empty()) << "the failed create reached the disk";

  const int16_t h = p->create(p, "out.txt");
  ASSERT_GE(h, 0);
  // The two creates were calls 1 and 2, the failed one included, so the next write is call 3. It
  // stores "abc" of its 6 bytes; call 4 is unaffected and appends "gh", which gives "abcgh".
  faults.fail_call = 3;
  faults.write_accepts = 3;
  EXPECT_EQ(p->write(p, h, "abcdef", 6), 3);
  EXPECT_EQ(p->write(p, h, "gh", 2), 2);
  EXPECT_EQ(p->close(p, h), 1);
  EXPECT_EQ(snapshot(root), (Snapshot{{"OUT.TXT", "abcgh"}}));
  EXPECT_EQ(rec.calls,
            (CallRecords{create_call("first.txt", -1),
                         create_call("out.txt", h), write_call(h, 6, 3),
                         write_call(h, 2, 2), close_call(h, 1)}));
  EXPECT_EQ(faults.calls_seen, 5u);
}

TEST_F(DoublesOverHost, AFailedCloseStillClosesTheHostHandle) {
  const int16_t h = p->create(p, "f.txt");
  ASSERT_GE(h, 0);
  fail_next_call(faults);
  EXPECT_EQ(p->close(p, h), 0);
  // close gives 1 on success, so a 1 here would mean that the host still had the handle to close.
  EXPECT_EQ(p->close(p, h), 0) << "the handle stayed open";
  EXPECT_EQ(rec.calls.back(), close_call(h, 0));
}

}  // namespace
}  // namespace pelk::test
