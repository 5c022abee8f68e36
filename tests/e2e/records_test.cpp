// The four record conversions through the real binary on fixture
// installations: output files byte for byte, the messages, and CALLER.SYS on
// a disk that fills up.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "e2e/harness.h"
#include "step_answers.h"
#include "steps/record_layouts.h"
#include "support/bytes.h"

namespace pelk::e2e {
namespace {

namespace fs = std::filesystem;

// Empty directory answer, y for the four record steps, n for the rest.
const std::string kRecordStepsOnly = std::string("\r").append(
    step_answers({convert_system_record, convert_caller_records, convert_areas,
                  convert_scheduled_events}));

std::set<std::string> entries(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  return names;
}

const char kFixture[] = R"(
  area SYSTEM.BBS
    callers-low 50000
    callers-high 2
    quote-position 0x04030201
    privilege 2
    message-path C:\MAIN\
  end
  directory MSG1
  directory DL1
  area SYSTEM1.BBS
    privilege 4
    message-path msg1\
    upload-path UP\
    download-path dl1\
    flags 1
  end
  text MSG1\DIR.BBS
    |News and notices
    |not read
  end
  text DL1\dir.bbs
    bytes "Tab\there\x1A"
  end
  user USER.BBS
    name ABCDEF
    second-text Town
    pair 0 5 300
    privilege 10
    setting-code 4
    byte-174 200
    word-136 300
    word-162 0x1234
  end
  user USER.BBS
    name XY
  end
  event SCHED.BBS
    day Mon
    hour 14
    minute 30
    length 60
    state 1
    tag A
  end
  event SCHED.BBS
    day Mon
    hour 14
    minute 30
    length 60
    state -1
    tag A
  end
  event SCHED.BBS
    day Sat
    hour 9
    minute 5
    length 30
    state 1
    errorlevel 5
    tag X
  end
  # Partial records at the ends: ignored.
  append SYSTEM.BBS "beyond the record"
  append USER.BBS "!"
  append SCHED.BBS "partial"
)";

// The two caller records of the fixture, field by field.
std::string expected_callers() {
  std::string first(kCallerRecordSize, '\0');
  first[0] = 5;
  first.replace(1, 6, "ABCDEF");
  first.replace(37, 4, "Town");
  // The sum of the name's characters cut to one byte: 65+66+67+68+69+70 = 405, and 405 - 256 =
  // 149.
  first[109] = static_cast<char>(('A' + 'B' + 'C' + 'D' + 'E' + 'F') & 0xFF);
  // Twenty slots of four bytes fill 110 to 189, each beginning with 0xFF until a pair is set. Slot
  // 0 then takes the fixture's pair 0 5 300: 5 becomes 4, and 300 = 0x012C is stored low byte
  // first.
  for (int i = 0; i < 20; ++i) first[110 + 4 * i] = '\xFF';
  first.replace(110, 3, "\x04\x2C\x01");
  // One byte holds only the low part of 300: 300 - 256 = 44.
  first[190] = 44;
  first.replace(194, 2, "\x34\x12");
  uint8_t word[4];
  // Bit fields in one little-endian word: 0x01C00000 | 0x4800 | 4 = 0x01C04804, on disk 04 48 C0
  // 01. The 72 is the 200 of byte-174 without its top bit (200 - 128).
  put_le32(word, 7u << 22 | 72u << 8 | 1u << 2);
  first.replace(218, 4, reinterpret_cast<char*>(word), 4);

  std::string second = first;  // what carries over, then what is set
  // Three bytes, the closing NUL among them, overwrite ABC only, so DEF stays behind the new name.
  // In the same way the NUL at 37 leaves the "own" of Town in place.
  second.replace(1, 3, std::string("XY\0", 3));
  second[37] = '\0';
  second[109] = static_cast<char>('X' + 'Y');
  // The explicit count is needed because the bytes hold NULs; a plain C string would end after
  // 0xFF and shorten the record.
  second.replace(110, 3, "\xFF\x00\x00", 3);
  second[190] = 0;
  second.replace(194, 2, std::string(2, '\0'));
  put_le32(word, 1u << 22 | 2u << 2);
  second.replace(218, 4, reinterpret_cast<char*>(word), 4);
  return first + second;
}

TEST(RecordSteps, FixtureInstallationConvertsByteForByte) {
  TempDir dir;
  ASSERT_EQ(make_installation(kFixture, dir.path), 0);
  // Two records of 180 bytes plus the appended "!": this makes sure the partial record is really
  // there to be ignored.
  ASSERT_EQ(read_file(dir.path + "/USER.BBS").size(), 361u);
  const std::set<std::string> inputs = entries(dir.path);
  const RunResult r = run_pelkconv(dir.path, kRecordStepsOnly);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("Can't"), std::string::npos) << r.out;

  std::set<std::string> expected_entries = inputs;
  for (const char* name :
       {"PELK.SYS", "CALLER.SYS", "V11AREAS.INI", "V11EVENTS.INI"})
    expected_entries.insert(name);
  EXPECT_EQ(entries(dir.path), expected_entries);

  std::string pelk(kSystemRecordSize, '\0');
  // Quote position 0x04030201 low byte first, then callers-low 50000 = 0xC350 as 50 C3 and
  // callers-high 2 as 02 00. Without the count of 8 the last NUL would be lost and the record be a
  // byte short.
  pelk.replace(2, 8, "\x01\x02\x03\x04\x50\xC3\x02\x00", 8);
  EXPECT_EQ(read_file(dir.path + "/PELK.SYS"), pelk);
  EXPECT_EQ(read_file(dir.path + "/CALLER.SYS"), expected_callers());
  // SYSTEM.BBS names no download path, so there is no file area #0, and the fixture makes no
  // C:\MAIN, hence the stock description. A description comes from the first line only and ends at
  // a tab: "Tab\there" gives "Tab".
  EXPECT_EQ(read_file(dir.path + "/V11AREAS.INI"),
            ";\r\n; Message Areas\r\n;\r\n"
            "MsgArea = C:\\MAIN D=\"No msg area description!\" P=7 "
            "O=G)oodBye ; was v11 msg area #0\r\n"
            "MsgArea = msg1 D=\"News and notices\" P=3 O=NewCaller "
            "O=PelkNet ; was v11 msg area #1\r\n"
            ";\r\n; File Areas\r\n;\r\n"
            "FileArea = dl1 D=\"Tab\" P=3 U=\"UP\" O=OverWrite  O=Newcaller "
            "O=PelkNet ; was v11 file area #1\r\n");
  EXPECT_EQ(read_file(dir.path + "/V11EVENTS.INI"),
            "Mon 14:30   60 PelkNet A \r\n"
            ";Mon 14:30   60 PelkNet A \r\n"
            "Sat  9:05   30 Errorlevel  5  ; old Schedule X\r\n");
}

TEST(RecordSteps, AnswersNoLeaveTheDirectoryAsItWas) {
  TempDir dir;
  ASSERT_EQ(make_installation(kFixture, dir.path), 0);
  const std::set<std::string> inputs = entries(dir.path);
  const RunResult r =
      run_pelkconv(dir.path, std::string("\r").append(step_answers({})));
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(entries(dir.path), inputs);
}

TEST(RecordSteps, MissingInputsAreReported) {
  TempDir dir;
  const RunResult r = run_pelkconv(dir.path, kRecordStepsOnly);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  const std::string answered = "Do you want to do this [y,n]: y\r\n";
  // Each message must follow the echoed y directly, and the "+" that begins the next output fixes
  // the number of blank lines between. Where in the transcript it stands is not checked.
  for (const std::string after :
       {"Can't find SYSTEM.BBS? which contains the info\r\n"
        "mentioned above.\r\n\r\n\r\n\r\n+",
        "v11's USER.BBS doesn't exist, skipping this step\r\n\r\n\r\n\r\n+",
        "\r\n\r\n\r\n+",  // areas: no area files, its closing lines
        "Can't find SCHED.BBS, skipping this step.\r\n\r\n\r\n+"})
    EXPECT_NE(r.out.find(answered + after), std::string::npos) << after;
  // The caller and area steps still create their outputs without input: an empty file and bare
  // section headings. The other two steps create none.
  EXPECT_EQ(entries(dir.path),
            (std::set<std::string>{"CALLER.SYS", "V11AREAS.INI"}));
  EXPECT_EQ(read_file(dir.path + "/CALLER.SYS"), "");
  EXPECT_EQ(read_file(dir.path + "/V11AREAS.INI"),
            ";\r\n; Message Areas\r\n;\r\n;\r\n; File Areas\r\n;\r\n");
}

// n numbered v11 user records.
std::string user_records(size_t n) {
  std::string bytes(n * kUserRecordSize, '\0');
  for (size_t i = 0; i < n; ++i) {
    const std::string name = "CALLER " + std::to_string(i);
    bytes.replace(i * kUserRecordSize + kUserNameOfs, name.size(), name);
    bytes[i * kUserRecordSize + kUserWord162Ofs] = static_cast<char>(i);
  }
  return bytes;
}

// CALLER.SYS on a disk that fills up: the converter stops with "DISK FULL!!!"
// and exit code 1, and the file holds exactly the two-record buffers that
// reached the disk. The disk is sized to a whole number of buffers (tmpfs
// counts whole pages), so the write that fails is refused outright.
TEST(RecordSteps, FullDiskStopsWithWholeBuffersOnDisk) {
  const uint64_t page = page_size();
  const uint64_t buffer = 2 * kCallerRecordSize;
  // Grows to the least common multiple of page and buffer size, reached at the latest after as
  // many pages as a buffer has bytes, so the loop ends.
  uint64_t capacity = page;
  while (capacity % buffer != 0) capacity += page;

  TempDir dir;
  // Ten records more than fit, five buffers, so the write that fails comes before the input ends.
  const size_t users = capacity / kCallerRecordSize + 10;
  write_file(dir.path + "/USER.BBS", user_records(users));
  SmallDisk disk(dir.path + "/OUT", capacity);
  if (!disk.mounted) GTEST_SKIP() << disk.skip_reason();

  const RunResult r = run_pelkconv(
      dir.path,
      "OUT\r" + answers_before(convert_areas, {convert_caller_records}));
  EXPECT_EQ(r.exit_code, 1) << r.err;
  const std::string tail =
      "Do you want to do this [y,n]: y\r\nDISK FULL!!!\r\n";
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
  const std::string full = read_file(dir.path + "/OUT/CALLER.SYS");
  EXPECT_EQ(full.size(), capacity);

  // The same callers on a disk with room: the full disk kept a front part.
  TempDir roomy;
  write_file(roomy.path + "/USER.BBS", user_records(users));
  const RunResult whole =
      run_pelkconv(roomy.path, "\r" + step_answers({convert_caller_records}));
  EXPECT_EQ(whole.exit_code, 0) << whole.err;
  const std::string all = read_file(roomy.path + "/CALLER.SYS");
  ASSERT_EQ(all.size(), users * kCallerRecordSize);
  // Compared through a bool so that a mismatch does not print two binary files.
  EXPECT_TRUE(all.compare(0, full.size(), full) == 0);
}

}  // namespace
}  // namespace pelk::e2e
