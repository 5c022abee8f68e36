// The recorder and the fault injector, each over the in-memory platform and
// stacked over one another in both orders.
#include <gtest/gtest.h>

#include <string>

#include "doubles/fault_injector.h"
#include "doubles/memory_platform.h"
#include "doubles/recorder.h"
#include "test_helpers.h"

namespace pelk::test {
namespace {

// Both wrappers stand over one memory platform, and a test picks their order by calling one of the
// two builders. Files are added and results checked directly on mp, below the wrappers, so that
// this is neither recorded nor counted.
class WrappingDoublesTest : public ::testing::Test {
 protected:
  void SetUp() override { memory_platform_init(mp); }

  // The recorder over the fault injector over the memory platform, as the
  // step tests stack them; gives the top.
  Platform* recorder_over_faults() {
    fault_injector_init(faults, &mp.base);
    recorder_init(rec, &faults.base);
    return &rec.base;
  }

  // The other order: the recorder sees only what the injector lets through.
  Platform* faults_over_recorder() {
    recorder_init(rec, &mp.base);
    fault_injector_init(faults, &rec.base);
    return &faults.base;
  }

  MemoryPlatform mp;
  FaultInjector faults;
  Recorder rec;
};

TEST_F(WrappingDoublesTest, RecorderKeepsOneRecordPerCall) {
  Platform* p = recorder_over_faults();
  add_file(mp, "In.bbs", std::string(400, 'a'));
  add_file(mp, "B", "");
  // Zeroed because the write below sends 444 bytes of it: 400 read from the file, then 44 zeros
  // that the last check expects.
  char buf[512] = {};
  const int16_t h = p->open(p, "In.bbs", kAccessRead);
  p->read(p, h, buf, 512);
  p->seek(p, h, 360);
  p->close(p, h);
  const int16_t o = p->create(p, "out.sys");
  p->write(p, o, buf, 444);
  p->attributes(p, "SUB");
  p->make_directory(p, "SUB");
  p->same_file(p, "b", "B");
  p->lock_output_directory(p, "OUT\\");
  const CallRecords expected = {
      open_call("In.bbs", 0, 5),   read_call(5, 512, 400),
      seek_call(5, 360, 360),      close_call(5, 1),
      create_call("out.sys", 5),   write_call(5, 444, 444),
      attributes_call("SUB", -1),  make_directory_call("SUB", 0),
      same_file_call("b", "B", 1), lock_call("OUT\\", 0)};
  EXPECT_EQ(rec.calls, expected);
  EXPECT_EQ(faults.calls_seen, expected.size());
  EXPECT_EQ(describe(rec.calls[1]), "read 5 512 = 400");
  EXPECT_EQ(describe(rec.calls[8]), "same_file b B = 1");
  EXPECT_EQ(file_bytes(mp, "OUT.SYS"),
            std::string(400, 'a') + std::string(44, '\0'));
}

TEST_F(WrappingDoublesTest, ConsoleAndProcessCallsPassThroughUncounted) {
  Platform* p = recorder_over_faults();
  // Set to fail from the very first call on, yet nothing below fails, since console and process
  // calls are not counted. The -1 from the second key_in only means that the keys have run out.
  faults.fail_call = 1;
  faults.from_then_on = true;
  mp.keys = "y";
  mp.option_char = '-';
  p->console_out(p, 'A', true);
  p->error_out(p, "oops");
  EXPECT_EQ(p->key_in(p), 'y');
  EXPECT_EQ(p->key_in(p), -1);
  EXPECT_EQ(p->option_character(p), '-');
  EXPECT_EQ(run_until_exit(mp, [&] { p->exit(p, 3); }), 3);
  EXPECT_EQ(mp.transcript, "A");
  EXPECT_EQ(mp.channels, "s");
  EXPECT_EQ(mp.errors, "oops");
  EXPECT_TRUE(rec.calls.empty());
  EXPECT_EQ(faults.calls_seen, 0u);
}

TEST_F(WrappingDoublesTest, FailCallFailsOnlyTheNthCall) {
  Platform* p = recorder_over_faults();
  add_file(mp, "F", "abc");
  // The open is call 1, so the first read fails as call 2. It leaves the file pointer at 0, and
  // the next read gets all three bytes.
  faults.fail_call = 2;
  char buf[8];
  const int16_t h = p->open(p, "F", kAccessReadWrite);
  EXPECT_EQ(p->read(p, h, buf, 8), 0);
  EXPECT_EQ(p->read(p, h, buf, 8), 3);
  EXPECT_EQ(rec.calls, (CallRecords{open_call("F", 2, 5), read_call(5, 8, 0),
                                    read_call(5, 8, 3)}));
}

TEST_F(WrappingDoublesTest, FailFromThenOnFailsEveryKindOfCall) {
  Platform* p = recorder_over_faults();
  add_file(mp, "F", "abc");
  // Opened before the fault is set, so that this call succeeds as number 1 and the failures start
  // at number 2.
  const int16_t h = p->open(p, "F", kAccessReadWrite);
  faults.fail_call = 2;
  faults.from_then_on = true;
  faults.write_accepts = 2;
  char buf[8];
  EXPECT_EQ(p->read(p, h, buf, 8), 0);
  EXPECT_EQ(p->write(p, h, "wxyz", 4), 2);  // a short write stores part
  // The failed read did not move the file pointer, so w and x replace a and b.
  EXPECT_EQ(file_bytes(mp, "F"), "wxc");
  EXPECT_EQ(p->seek(p, h, 0), -1);
  EXPECT_EQ(p->open(p, "F", kAccessRead), -1);
  EXPECT_EQ(p->create(p, "G"), -1);
  EXPECT_EQ(p->attributes(p, "F"), -1);
  EXPECT_EQ(p->make_directory(p, "D"), -1);
  EXPECT_EQ(p->same_file(p, "F", "F"), -1);
  EXPECT_EQ(p->lock_output_directory(p, ""), -1);
  EXPECT_EQ(count_of(mp.errors, "\r\n"), 1);  // as the host reports it
  EXPECT_EQ(mp.errors.rfind("Pelk: ", 0), 0u) << mp.errors;
  EXPECT_EQ(p->close(p, h), 0);
  EXPECT_EQ(open_handle_count(mp), 0);  // a failed close still closes
  // Failed creates are stopped before they reach the memory platform, so they leave no file or
  // directory behind.
  EXPECT_FALSE(has_file(mp, "G"));
  EXPECT_FALSE(has_directory(mp, "D"));
}

TEST_F(WrappingDoublesTest, FailNextCallCountsFromTheCallsSeen) {
  Platform* p = recorder_over_faults();
  add_file(mp, "F", "abc");
  EXPECT_EQ(p->attributes(p, "F"), 0);
  fail_next_call(faults);
  // One call has been seen, so the next is number 2. from_then_on is not set, so the third call
  // succeeds again.
  EXPECT_EQ(faults.fail_call, 2u);
  EXPECT_EQ(p->attributes(p, "F"), -1);
  EXPECT_EQ(p->attributes(p, "F"), 0);
}

TEST_F(WrappingDoublesTest, RecorderBelowTheInjectorSeesWhatGetsThrough) {
  Platform* p = faults_over_recorder();
  add_file(mp, "F", "abc");
  faults.fail_call = 2;
  faults.from_then_on = true;
  faults.write_accepts = 1;
  const int16_t h = p->open(p, "F", kAccessReadWrite);
  char buf[8];
  EXPECT_EQ(p->read(p, h, buf, 8), 0);     // not passed on
  EXPECT_EQ(p->write(p, h, "xyz", 3), 1);  // one byte passed on
  EXPECT_EQ(p->close(p, h), 0);            // passed on, then failed
  // The read is absent, the write shows the one byte passed on and not the three asked for, and
  // the close shows its real result 1 where the caller got 0.
  EXPECT_EQ(rec.calls, (CallRecords{open_call("F", 2, 5), write_call(5, 1, 1),
                                    close_call(5, 1)}));
  EXPECT_EQ(faults.calls_seen, 4u);
}

TEST_F(WrappingDoublesTest, RecordQueriesFilterByKindAndName) {
  Platform* p = recorder_over_faults();
  add_file(mp, "V11PELK.INI", "");
  p->open(p, "v11pelk.ini", kAccessRead);
  // OUT was not added as a directory, so this create fails, but it is still recorded and counts as
  // call 2.
  p->create(p, "OUT\\X");
  p->open(p, "V11PELK.INI", kAccessReadWrite);
  EXPECT_EQ(calls_of(rec, CallKind::kOpen),
            (CallRecords{open_call("v11pelk.ini", 0, 5),
                         open_call("V11PELK.INI", 2, 6)}));
  // Matching minds case, so the lower-case open is left out. It also starts at the front of the
  // name: V11 finds V11PELK.INI, but X does not find the create in OUT.
  EXPECT_EQ(calls_of(rec, CallKind::kOpen, "V11"),
            CallRecords{open_call("V11PELK.INI", 2, 6)});
  EXPECT_TRUE(calls_of(rec, CallKind::kCreate, "X").empty());
  EXPECT_EQ(call_number(rec, CallKind::kOpen, "V11PELK.INI"), 3u);
  EXPECT_EQ(call_number(rec, CallKind::kCreate, "OUT\\X"), 2u);
  // call_number counts from 1 over calls of every kind and needs the whole name, so OUT alone
  // finds nothing and gives 0.
  EXPECT_EQ(call_number(rec, CallKind::kCreate, "OUT"), 0u);
}

}  // namespace
}  // namespace pelk::test
