// Random bytes in every input of the record conversions. Run under the
// sanitizers, this shows that no field is read or written beyond its record;
// the checks show that the outputs keep their shape whatever the input.
#include <random>
#include <string>

#include "step_fixture.h"
#include "steps/record_layouts.h"

namespace pelk::test {
namespace {

std::string random_bytes(std::mt19937& rng, size_t n, bool no_zero) {
  std::string s(n, '\0');
  for (char& ch : s) {
    ch = static_cast<char>(rng() & 0xFF);
    if (no_zero && ch == 0) ch = '\x7F';
  }
  return s;
}

class GarbageInputs : public StepTest {};

TEST_F(GarbageInputs, RecordStepsKeepTheirOutputsInShape) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    reset();
    std::mt19937 rng(seed);
    const bool no_zero = seed % 2 == 0;  // texts without any terminator
    add_file(mp, "SYSTEM.BBS", random_bytes(rng, 150 + seed * 5, no_zero));
    for (int area = 1; area < 100; area += 7)
      add_file(mp, "SYSTEM" + std::to_string(area) + ".BBS",
               random_bytes(rng, kAreaRecordSize, no_zero));
    // One area whose description file exists and holds garbage.
    std::string described = random_bytes(rng, kAreaRecordSize, no_zero);
    described.replace(kAreaMsgPathOfs, 3, std::string("D\\\0", 3));
    add_file(mp, "SYSTEM2.BBS", described);
    add_file(mp, "D\\DIR.BBS", random_bytes(rng, 300, no_zero));
    const size_t users = seed % 5;
    add_file(mp, "USER.BBS",
             random_bytes(rng, users * kUserRecordSize + seed % 3, no_zero));
    const size_t events = seed % 7;
    add_file(mp, "SCHED.BBS",
             random_bytes(rng, events * kEventRecordSize + seed % 4, no_zero));

    mp.keys = "y\ry\ry\ry\r";
    const int code = run_until_exit(mp, [&] {
      convert_system_record(*c);
      convert_caller_records(*c);
      convert_areas(*c);
      convert_scheduled_events(*c);
    });
    EXPECT_EQ(code, -1) << "seed " << seed;
    EXPECT_EQ(file_bytes(mp, "PELK.SYS").size(), kSystemRecordSize);
    EXPECT_EQ(file_bytes(mp, "CALLER.SYS").size(), users * kCallerRecordSize);
    const std::string caller = file_bytes(mp, "CALLER.SYS");
    for (size_t i = 0; i < users; ++i) {
      EXPECT_EQ(caller[i * kCallerRecordSize], 5);
      EXPECT_EQ(caller.substr(i * kCallerRecordSize + 214, 4),
                std::string(4, '\0'));
    }
    EXPECT_EQ(mp.transcript.find("Can't"), std::string::npos);
    EXPECT_NE(file_bytes(mp, "V11AREAS.INI").find("MsgArea = D D=\""),
              std::string::npos);
    EXPECT_EQ(open_handle_count(mp), 0);
  }
}

}  // namespace
}  // namespace pelk::test
