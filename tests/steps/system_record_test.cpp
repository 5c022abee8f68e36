/*
 * Checks how the 212-byte area record of SYSTEM.BBS becomes the larger record in PELK.SYS, first
 * on byte arrays and then as a whole step over the in-memory platform. The two plain tests call
 * build_system_record directly; the rest run convert_system_record through the fixture and judge
 * it by the printed text, the recorded calls and the bytes on disk. The failure test records one
 * undisturbed run and then fails its calls one by one, so what it expects follows from the kind of
 * call that failed.
 */
#include <cstring>
#include <string>

#include "step_fixture.h"
#include "steps/record_builders.h"
#include "steps/record_layouts.h"
#include "support/bytes.h"

namespace pelk::test {
namespace {

// The blank lines at the end belong to the message: after_answer gives everything printed after
// the answer, so they must match too.
const char kMissingSystem[] =
    "Can't find SYSTEM.BBS? which contains the info\r\n"
    "mentioned above.\r\n\r\n\r\n";

TEST(SystemRecord, CallersJoinUnsignedHalvesAndQuotePositionIsCopied) {
  struct Case {
    uint16_t low, high;
    uint32_t callers;
  };
  // 181072 is 2 * 65536 + 50000. Halves above 32767 are included because a half taken as signed
  // would spoil the sum.
  const Case cases[] = {
      {50000, 2, 181072}, {65535, 0, 65535}, {65535, 65535, 4294967295u},
      {0, 1, 65536},      {0, 0, 0},
  };
  for (const Case& k : cases) {
    uint8_t area[kAreaRecordSize] = {};
    put_le16(area + kAreaCallersLowOfs, k.low);
    put_le16(area + kAreaCallersHighOfs, k.high);
    const uint8_t quote[4] = {1, 2, 3, 4};
    memcpy(area + kAreaQuotePositionOfs, quote, 4);
    uint8_t system[kSystemRecordSize];
    build_system_record(area, system);
    EXPECT_EQ(get_le32(system + 6), k.callers) << k.low << " " << k.high;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(system) + 2, 4),
              "\x01\x02\x03\x04");
  }
}

TEST(SystemRecord, EveryOtherByteIsZeroWhateverTheAreaRecordHolds) {
  uint8_t area[kAreaRecordSize];
  memset(area, 0xA5, sizeof area);
  uint8_t system[kSystemRecordSize];
  memset(system, 0xEE, sizeof system);
  build_system_record(area, system);
  for (uint16_t i = 0; i < kSystemRecordSize; ++i) {
    // Offsets 2 to 5 hold the quote position and 6 to 9 the callers, so just these eight bytes may
    // differ from zero.
    if (i >= 2 && i < 10) continue;
    ASSERT_EQ(system[i], 0) << "offset " << i;
  }
  EXPECT_EQ(get_le32(system + 6), 0xA5A5A5A5u);
}

class SystemRecordStep : public StepTest {};

TEST_F(SystemRecordStep, WritesTheWholeRecordFromTheFirst212Bytes) {
  install(R"(
    area SYSTEM.BBS
      callers-low 50000
      callers-high 2
      quote-position 0x04030201
      privilege 10
      message-path C:\MAIN\
      flags 0xFFFF
    end
    length SYSTEM.BBS 300
    append SYSTEM.BBS "trailing bytes, ignored"
  )");
  set_prefix("OUT\\");
  EXPECT_EQ(run(convert_system_record), -1);

  std::string expected(kSystemRecordSize, '\0');
  // 50000 is 0xC350, stored low byte first as 50 C3; the high half 2 follows as 02 00.
  expected.replace(2, 8, "\x01\x02\x03\x04\x50\xC3\x02\x00", 8);
  EXPECT_EQ(file_bytes(mp, "OUT\\PELK.SYS"), expected);
  EXPECT_EQ(after_answer(), "\r\n\r\n");
  // SYSTEM.BBS is closed before PELK.SYS is created, so platform handle 5 serves both.
  ASSERT_EQ(rec.calls.size(), 6u);
  EXPECT_EQ(rec.calls[0], open_call("system.bbs", 0, 5));
  EXPECT_EQ(rec.calls[2], close_call(5, 1));
  EXPECT_EQ(rec.calls[3], create_call("OUT\\pelk.sys", 5));
  EXPECT_EQ(rec.calls[4], write_call(5, 3708, 3708));
  EXPECT_EQ(open_handle_count(mp), 0);
}

TEST_F(SystemRecordStep, ShortSystemFileCountsMissingBytesAsZero) {
  // The low half is 0x1234. The 07 lies in neither copied field; as part of the high half it would
  // give 0x00071234.
  add_file(mp, "SYSTEM.BBS", std::string("\x34\x12\x07", 3));
  run(convert_system_record);
  const std::string pelk = file_bytes(mp, "PELK.SYS");
  ASSERT_EQ(pelk.size(), kSystemRecordSize);
  EXPECT_EQ(get_le32(reinterpret_cast<const uint8_t*>(pelk.data()) + 6),
            0x1234u);
  EXPECT_EQ(pelk.substr(2, 4), std::string(4, '\0'));
}

TEST_F(SystemRecordStep, MissingSystemFileIsReportedAndNothingIsCreated) {
  add_file(mp, "PELK.SYS", "old");
  run(convert_system_record);
  EXPECT_EQ(after_answer(), kMissingSystem);
  ASSERT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(rec.calls[0], open_call("system.bbs", 0, -1));
  EXPECT_EQ(file_bytes(mp, "PELK.SYS"), "old");
}

// Fails each platform call of a whole run in turn: the step always ends
// normally with its files closed, and reports exactly the failures that
// leave PELK.SYS incomplete.
TEST_F(SystemRecordStep, EachFailedCallEndsCleanlyWithTheRightReport) {
  const std::string installation = "area SYSTEM.BBS\n callers 7\nend\n";
  install(installation);
  set_prefix("OUT\\");
  run(convert_system_record);
  // Copied because reset() starts the recorder anew.
  const CallRecords calls = rec.calls;
  const std::string whole = file_bytes(mp, "OUT\\PELK.SYS");

  for (uint32_t n = 1; n <= calls.size(); ++n) {
    reset();
    install(installation);
    set_prefix("OUT\\");
    faults.fail_call = n;
    EXPECT_EQ(run(convert_system_record), -1);
    const CallRecord& call = calls[n - 1];
    std::string expected = "\r\n\r\n";
    if (call.kind == CallKind::kOpen) expected = kMissingSystem;
    if (call.kind == CallKind::kCreate || call.kind == CallKind::kWrite)
      expected = "Can't write OUT\\PELK.SYS!\r\n\r\n\r\n";
    EXPECT_EQ(after_answer(), expected) << "failing " << call;
    EXPECT_EQ(open_handle_count(mp), 0) << "failing " << call;
    // A failed read still ends with the normal text, but the area's data never arrived, so the
    // bytes are not compared.
    if (expected == "\r\n\r\n" && call.kind != CallKind::kRead) {
      EXPECT_EQ(file_bytes(mp, "OUT\\PELK.SYS"), whole) << "failing " << call;
    }
  }
}

TEST_F(SystemRecordStep, ShortWriteIsReported) {
  install("area SYSTEM.BBS\n callers 7\nend\n");
  // SYSTEM.BBS takes 212 bytes of the disk, which leaves 1000 for the 3708-byte record.
  mp.disk_capacity = 212 + 1000;
  run(convert_system_record);
  EXPECT_EQ(after_answer(), "Can't write PELK.SYS!\r\n\r\n\r\n");
  EXPECT_EQ(file_bytes(mp, "PELK.SYS").size(), 1000u);
}

}  // namespace
}  // namespace pelk::test
