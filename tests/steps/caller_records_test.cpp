#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "step_fixture.h"
#include "steps/record_builders.h"
#include "steps/record_fields.h"
#include "steps/record_layouts.h"
#include "support/bytes.h"

namespace pelk::test {
namespace {

const char kMissingUser[] =
    "v11's USER.BBS doesn't exist, skipping this step\r\n";

std::string entry_bytes(const uint8_t* caller, int i) {
  return std::string(reinterpret_cast<const char*>(caller) + 110 + 4 * i, 4);
}

// The caller record built a byte at a time, field by field: the reference
// for the converted records. Like the conversion, it leaves the bytes of a
// text field behind the terminator, and bytes 214 to 217, as they were.
void reference_caller_record(const uint8_t* user, uint8_t* caller) {
  caller[0] = 5;
  const struct {
    uint16_t from, width, to;
  } texts[] = {{0, 36, 1}, {36, 36, 37}, {112, 16, 73}, {142, 20, 89}};
  for (const auto& t : texts) {
    uint16_t i = 0;
    for (; i + 1 < t.width && user[t.from + i] != 0; ++i)
      caller[t.to + i] = user[t.from + i];
    caller[t.to + i] = 0;
  }
  uint8_t sum = 0;
  for (uint16_t i = 1; caller[i] != 0; ++i)
    sum = static_cast<uint8_t>(sum + caller[i]);
  caller[109] = sum;
  for (uint16_t i = 0; i < 20; ++i) {
    uint8_t* entry = caller + 110 + 4 * i;
    const uint16_t first = i < 10 ? get_le16(user + 72 + 4 * i) : 0;
    const uint16_t second = i < 10 ? get_le16(user + 74 + 4 * i) : 0;
    entry[0] = static_cast<uint8_t>(first - 1);
    entry[1] = static_cast<uint8_t>(second);
    entry[2] = static_cast<uint8_t>(second >> 8);
    entry[3] = 0;
  }
  caller[190] = user[136];
  caller[191] = user[172];
  const uint16_t words[][2] = {{192, 128}, {194, 162}, {196, 166}, {198, 168},
                               {200, 170}, {206, 176}, {208, 178}};
  for (const auto& w : words) {
    caller[w[0]] = user[w[1]];
    caller[w[0] + 1] = user[w[1] + 1];
  }
  for (uint16_t i = 0; i < 4; ++i) caller[202 + i] = caller[210 + i] = 0;
  const uint16_t code = get_le16(user + 130);
  const uint32_t code_value = code == 2 ? 0 : code == 4 ? 1 : 2;
  const uint32_t level = privilege_level(get_le16s(user + 140));
  const uint32_t settings = (get_le16(user + 138) & 1u) << 1 | code_value << 2 |
                            (get_le16(user + 134) & 15u) << 4 |
                            (user[174] & 127u) << 8 | (user[175] & 127u) << 15 |
                            level << 22;
  put_le32(caller + 218, settings);
}

using UserRecord = std::vector<uint8_t>;

// User records that put the text copies to the test, in an order where
// long texts are followed by short ones: every length of every text field
// from its width down to 0 and back (terminated where the length is less
// than the width, the bytes behind the terminator not zero), with codes
// 0x01, 0xFF (a name's checksum wraps) and from 0x80 up; then seeded random
// records, each text ending at a random place or not at all.
std::vector<UserRecord> edge_and_random_user_records() {
  const struct {
    uint16_t from, width;
  } texts[] = {{0, 36}, {36, 36}, {112, 16}, {142, 20}};
  std::mt19937 random(20261225);
  auto random_bytes = [&](UserRecord& record) {
    for (uint8_t& b : record) b = static_cast<uint8_t>(random());
  };
  std::vector<UserRecord> records;
  for (const auto& t : texts) {
    for (int flavour = 0; flavour < 3; ++flavour) {
      for (int step = 0; step <= 2 * t.width; ++step) {
        const uint16_t length = static_cast<uint16_t>(
            step <= t.width ? t.width - step : step - t.width);
        UserRecord record(kUserRecordSize);
        random_bytes(record);
        for (uint16_t i = 0; i < t.width; ++i) {
          const uint8_t code = flavour == 0   ? 0x01
                               : flavour == 1 ? 0xFF
                                              : static_cast<uint8_t>(0x80 + i);
          record[t.from + i] = code;
        }
        if (length < t.width) record[t.from + length] = 0;
        records.push_back(record);
      }
    }
  }
  for (int n = 0; n < 3000; ++n) {
    UserRecord record(kUserRecordSize);
    random_bytes(record);
    for (const auto& t : texts) {
      const uint32_t end = static_cast<uint32_t>(random() % (t.width + 1u));
      if (end < t.width) record[t.from + end] = 0;
    }
    records.push_back(record);
  }
  return records;
}

// The reference's records for a sequence of user records, one caller
// buffer carried through them, starting as given.
std::string reference_caller_file(const std::vector<UserRecord>& users,
                                  const uint8_t* start) {
  uint8_t caller[kCallerRecordSize];
  memcpy(caller, start, sizeof caller);
  std::string file;
  for (const UserRecord& user : users) {
    reference_caller_record(user.data(), caller);
    file.append(reinterpret_cast<const char*>(caller), sizeof caller);
  }
  return file;
}

TEST(CallerRecord, NameChecksumWrapsAndStopsAtTheTerminator) {
  struct Case {
    const char* name;
    uint8_t checksum;
  };
  const Case cases[] = {
      {"", 0},
      {"AB", 131},
      {"ddd", 44},      // 3 * 100 = 300
      {"\xFF\x02", 1},  // codes are unsigned
  };
  for (const Case& k : cases)
    EXPECT_EQ(name_checksum(reinterpret_cast<const uint8_t*>(k.name)),
              k.checksum)
        << k.name;
}

TEST(CallerRecord, FieldSetRuleClearsThenMasks) {
  EXPECT_EQ(set_field(0xFFFFFFFFu, 0, 7, 22), 0xFE3FFFFFu);
  EXPECT_EQ(set_field(0, 0x1F, 7, 22), 7u << 22);
  EXPECT_EQ(set_field(0x10, 200, 127, 8), 0x10u | (72u << 8));
  EXPECT_EQ(set_field(1u << 3, 1, 3, 2), 1u << 2);
}

TEST(CallerRecord, SettingsWordFields) {
  struct Case {
    uint16_t ofs;
    uint16_t value;  // a word, or a byte at 174 and 175
    uint32_t word;
  };
  const Case cases[] = {
      {kUserPrivilegeOfs, 10, 7u << 22},
      {kUserPrivilegeOfs, 3, 2u << 22},
      {kUserPrivilegeOfs, 0xFFFF, 2u << 22},  // -1
      {kUserPrivilegeOfs, 0xFFFE, 0},         // -2
      {kUserPrivilegeOfs, 0, 1u << 22},
      {kUserSettingCodeOfs, 2, 0u << 2 | 1u << 22},
      {kUserSettingCodeOfs, 4, 1u << 2 | 1u << 22},
      {kUserSettingCodeOfs, 6, 2u << 2 | 1u << 22},
      {kUserWord134Ofs, 0x0013, 3u << 4 | 1u << 22},
      {kUserByte174Ofs, 200, 72u << 8 | 1u << 22},
      {kUserByte175Ofs, 255, 127u << 15 | 1u << 22},
      {kUserWord138Ofs, 3, 1u << 1 | 1u << 22},
      {kUserWord138Ofs, 2, 1u << 22},
  };
  for (const Case& k : cases) {
    uint8_t user[kUserRecordSize] = {};
    put_le16(user + kUserSettingCodeOfs, 2);  // 0 in bits 2 and 3
    if (k.ofs == kUserByte174Ofs || k.ofs == kUserByte175Ofs)
      user[k.ofs] = static_cast<uint8_t>(k.value);
    else
      put_le16(user + k.ofs, k.value);
    EXPECT_EQ(caller_settings(user), k.word)
        << "offset " << k.ofs << " value " << k.value;
  }
  // Setting code 0 counts as any other code.
  uint8_t zero[kUserRecordSize] = {};
  EXPECT_EQ(caller_settings(zero), 2u << 2 | 1u << 22);
  // All ones: bit 0 and bits 25 to 31 stay clear.
  uint8_t ones[kUserRecordSize];
  memset(ones, 0xFF, sizeof ones);
  EXPECT_EQ(caller_settings(ones),
            1u << 1 | 2u << 2 | 15u << 4 | 127u << 8 | 127u << 15 | 2u << 22);
}

TEST(CallerRecord, EntryTableFromThePairs) {
  uint8_t user[kUserRecordSize] = {};
  const uint16_t pairs[][2] = {{5, 300}, {0, 0}, {1, 7}, {256, 0xFFFF}};
  for (int i = 0; i < 4; ++i) {
    put_le16(user + 72 + 4 * i, pairs[i][0]);
    put_le16(user + 74 + 4 * i, pairs[i][1]);
  }
  uint8_t caller[kCallerRecordSize];
  memset(caller, 0xCC, sizeof caller);
  build_caller_record(user, caller);
  EXPECT_EQ(entry_bytes(caller, 0), std::string("\x04\x2C\x01\x00", 4));
  EXPECT_EQ(entry_bytes(caller, 1), std::string("\xFF\x00\x00\x00", 4));
  EXPECT_EQ(entry_bytes(caller, 2), std::string("\x00\x07\x00\x00", 4));
  EXPECT_EQ(entry_bytes(caller, 3), std::string("\xFF\xFF\xFF\x00", 4));
  for (int i = 4; i < 20; ++i)
    EXPECT_EQ(entry_bytes(caller, i), std::string("\xFF\x00\x00\x00", 4))
        << "entry " << i;
}

// Every field lands at its place; the bytes the record never sets keep
// what the buffer held.
TEST(CallerRecord, FieldsLandAtTheirOffsets) {
  uint8_t user[kUserRecordSize] = {};
  memcpy(user + kUserNameOfs, "AB", 3);
  memcpy(user + kUserText2Ofs, "Second", 7);
  memcpy(user + kUserText3Ofs, "Third", 6);
  memcpy(user + kUserText4Ofs, "Fourth", 7);
  const uint16_t words[][2] = {{128, 0x1281}, {162, 0x1621}, {166, 0x1661},
                               {168, 0x1681}, {170, 0x1701}, {176, 0x1761},
                               {178, 0x1781}, {136, 300},    {172, 0x0172}};
  for (const auto& w : words) put_le16(user + w[0], w[1]);

  uint8_t caller[kCallerRecordSize];
  memset(caller, 0xCC, sizeof caller);
  build_caller_record(user, caller);
  const char* text = reinterpret_cast<const char*>(caller);
  EXPECT_EQ(caller[0], 5);
  EXPECT_EQ(std::string(text + 1, 4), std::string("AB\0\xCC", 4));
  EXPECT_STREQ(text + 37, "Second");
  EXPECT_STREQ(text + 73, "Third");
  EXPECT_STREQ(text + 89, "Fourth");
  EXPECT_EQ(caller[109], 131);
  EXPECT_EQ(caller[190], 44);
  EXPECT_EQ(caller[191], 0x72);
  const uint16_t placed[][2] = {{192, 0x1281}, {194, 0x1621}, {196, 0x1661},
                                {198, 0x1681}, {200, 0x1701}, {206, 0x1761},
                                {208, 0x1781}};
  for (const auto& p : placed) EXPECT_EQ(get_le16(caller + p[0]), p[1]);
  EXPECT_EQ(get_le32(caller + 202), 0u);
  EXPECT_EQ(get_le32(caller + 210), 0u);
  EXPECT_EQ(get_le32(caller + 214), 0xCCCCCCCCu);  // never set
  EXPECT_EQ(get_le32(caller + 218), 2u << 2 | 1u << 22);
}

TEST(CallerRecord, UnterminatedTextsKeepWidthLessOneAndStayInTheirField) {
  uint8_t user[kUserRecordSize] = {};
  memset(user + kUserNameOfs, 'A', 36);
  memset(user + kUserText4Ofs, 'D', 20);
  uint8_t caller[kCallerRecordSize] = {};
  build_caller_record(user, caller);
  const char* text = reinterpret_cast<const char*>(caller);
  EXPECT_EQ(std::string(text + 1), std::string(35, 'A'));
  EXPECT_EQ(caller[36], 0);
  EXPECT_EQ(caller[109], static_cast<uint8_t>(35 * 'A'));
  EXPECT_EQ(std::string(text + 89), std::string(19, 'D'));
  EXPECT_EQ(caller[108], 0);
}

// Every length of every text, over what an earlier record left: each field
// is copied as copy_field_text copies it, the name's checksum is that of
// name_checksum, and the bytes of a field behind its text stay as they were.
TEST(CallerRecord, TextsOfEveryLengthMatchTheFieldCopy) {
  struct Field {
    uint16_t user_ofs, width, caller_ofs;
  };
  const Field fields[] = {{kUserNameOfs, kUserNameLen, kCallerNameOfs},
                          {kUserText2Ofs, kUserText2Len, kCallerText2Ofs},
                          {kUserText3Ofs, kUserText3Len, kCallerText3Ofs},
                          {kUserText4Ofs, kUserText4Len, kCallerText4Ofs}};
  for (const Field& f : fields) {
    for (uint16_t length = 0; length <= f.width; ++length) {
      SCOPED_TRACE("field at " + std::to_string(f.user_ofs) + ", length " +
                   std::to_string(length));
      uint8_t user[kUserRecordSize];
      for (uint16_t i = 0; i < kUserRecordSize; ++i)
        user[i] = static_cast<uint8_t>(0x80 + i * 7);  // no zero byte
      // Codes from 1 up, so that a carry between bytes would show in the sum.
      for (uint16_t i = 0; i < length; ++i)
        user[f.user_ofs + i] = static_cast<uint8_t>(0xF9 + i * 37);
      for (uint16_t i = 0; i < length; ++i)
        if (user[f.user_ofs + i] == 0) user[f.user_ofs + i] = 1;
      if (length < f.width) user[f.user_ofs + length] = 0;
      for (const Field& other : fields)
        if (other.user_ofs != f.user_ofs) user[other.user_ofs] = 0;

      uint8_t before[kCallerRecordSize];
      for (uint16_t i = 0; i < kCallerRecordSize; ++i)
        before[i] = static_cast<uint8_t>(0x41 + i % 50);
      uint8_t expected[kCallerRecordSize];
      memcpy(expected, before, sizeof before);
      build_caller_record(user, expected);  // the other fields, the rest
      for (const Field& g : fields) {
        memcpy(expected + g.caller_ofs, before + g.caller_ofs, g.width);
        copy_field_text(expected + g.caller_ofs, user + g.user_ofs, g.width);
      }
      expected[kCallerChecksumOfs] = name_checksum(expected + kCallerNameOfs);

      uint8_t caller[kCallerRecordSize];
      memcpy(caller, before, sizeof before);
      build_caller_record(user, caller);
      EXPECT_EQ(std::string(caller, caller + sizeof caller),
                std::string(expected, expected + sizeof expected));
    }
  }
}

// Record after record through one caller buffer that starts with no zero
// byte, against the reference built a byte at a time. Each user record and
// the caller buffer are heap blocks of exactly their size, so that a read or
// write past either shows under AddressSanitizer.
TEST(CallerRecord, WholeRecordsMatchAByteByByteBuild) {
  const std::vector<UserRecord> users = edge_and_random_user_records();
  uint8_t start[kCallerRecordSize];
  for (uint16_t i = 0; i < kCallerRecordSize; ++i)
    start[i] = static_cast<uint8_t>(0xA5 + 3 * i) | 1;
  const std::string expected = reference_caller_file(users, start);

  const auto caller = std::make_unique<uint8_t[]>(kCallerRecordSize);
  memcpy(caller.get(), start, kCallerRecordSize);
  for (size_t n = 0; n < users.size(); ++n) {
    const auto user = std::make_unique<uint8_t[]>(kUserRecordSize);
    memcpy(user.get(), users[n].data(), kUserRecordSize);
    build_caller_record(user.get(), caller.get());
    ASSERT_EQ(std::string(caller.get(), caller.get() + kCallerRecordSize),
              expected.substr(n * kCallerRecordSize, kCallerRecordSize))
        << "record " << n;
  }
}

// The settings word's mapped fields for every code.
TEST(CallerRecord, SettingsMapEveryPrivilegeAndSettingCode) {
  for (uint32_t code = 0; code <= 0xFFFF; ++code) {
    uint8_t user[kUserRecordSize] = {};
    put_le16(user + kUserPrivilegeOfs, static_cast<uint16_t>(code));
    put_le16(user + kUserSettingCodeOfs, static_cast<uint16_t>(code));
    const uint32_t settings = caller_settings(user);
    ASSERT_EQ(
        settings >> 22,
        privilege_level(static_cast<int16_t>(static_cast<uint16_t>(code))))
        << "code " << code;
    const uint32_t code_value = code == 2 ? 0 : code == 4 ? 1 : 2;
    ASSERT_EQ(settings & ~(7u << 22), code_value << 2) << "code " << code;
  }
}

class CallerRecordsStep : public StepTest {
 protected:
  // n plain records named NAME0, NAME1, ...
  static std::string users(int n) {
    std::string description;
    for (int i = 0; i < n; ++i)
      description += "user USER.BBS\n name NAME" + std::to_string(i) +
                     "\n pair 0 3 " + std::to_string(i) + "\nend\n";
    return description;
  }
  void install_users(int n) { install(users(n)); }
};

TEST_F(CallerRecordsStep, MissingUserFileLeavesAnEmptyCallerFile) {
  set_prefix("OUT\\");
  EXPECT_EQ(run(convert_caller_records), -1);
  EXPECT_EQ(after_answer(), std::string(kMissingUser) + "\r\n\r\n");
  const std::string channels = mp.channels.substr(mp.channels.size() - 54);
  EXPECT_EQ(channels, std::string(50, 'd') + "ssss");
  EXPECT_TRUE(has_file(mp, "OUT\\CALLER.SYS"));
  EXPECT_EQ(file_bytes(mp, "OUT\\CALLER.SYS"), "");
  ASSERT_GE(rec.calls.size(), 2u);
  EXPECT_EQ(rec.calls[0], create_call("OUT\\caller.sys", 5));
  EXPECT_EQ(rec.calls[1], open_call("USER.BBS", 0, -1));
}

TEST_F(CallerRecordsStep, OneCallerRecordPerWholeUserRecord) {
  const struct {
    size_t user_bytes, caller_bytes;
  } cases[] = {{0, 0}, {179, 0}, {180, 222}, {361, 444}, {540, 666}};
  for (const auto& k : cases) {
    reset();
    install(users(4) + "length USER.BBS " + std::to_string(k.user_bytes) +
            "\n");
    EXPECT_EQ(run(convert_caller_records), -1);
    EXPECT_EQ(after_answer(), "\r\n\r\n");
    EXPECT_EQ(file_bytes(mp, "CALLER.SYS").size(), k.caller_bytes)
        << k.user_bytes << " bytes of USER.BBS";
    EXPECT_EQ(open_handle_count(mp), 0);
  }
}

// The whole step, on the file layer's buffers and without them (raw
// handles: every record read and written by its own call), gives the
// reference's file: the caller buffer starts zeroed.
TEST_F(CallerRecordsStep, CallerFileMatchesAByteByByteBuild) {
  const std::vector<UserRecord> users = edge_and_random_user_records();
  std::string user_file;
  for (const UserRecord& user : users)
    user_file.append(user.begin(), user.end());
  const uint8_t zeros[kCallerRecordSize] = {};
  const std::string expected = reference_caller_file(users, zeros);
  for (const bool buffered : {true, false}) {
    SCOPED_TRACE(buffered ? "buffered" : "raw handles");
    reset();
    if (buffered) {
      // The buffers hold what was read before, as in a whole run.
      int16_t handles[2];
      for (int16_t& handle : handles) {
        const std::string name = "OLD" + std::to_string(&handle - handles);
        add_file(mp, name, std::string(1000, '\xEE'));
        handle = file_open(c->files, name.c_str(), kAccessRead);
        char piece[100];
        for (int n = 0; n < 10; ++n)
          ASSERT_EQ(file_read(c->files, handle, piece, sizeof piece), 100);
      }
      for (const int16_t handle : handles) file_close(c->files, handle);
    } else {
      file_layer_init(c->files, c->platform);
      ASSERT_NE(file_setup(c->files, c->pool, 0), 0);
    }
    add_file(mp, "USER.BBS", user_file);
    EXPECT_EQ(run(convert_caller_records), -1);
    EXPECT_EQ(after_answer(), "\r\n\r\n");
    const std::string out = file_bytes(mp, "CALLER.SYS");
    ASSERT_EQ(out.size(), expected.size());
    size_t differs = 0;
    while (differs < out.size() && out[differs] == expected[differs]) ++differs;
    EXPECT_EQ(differs, out.size()) << "record " << differs / kCallerRecordSize
                                   << ", byte " << differs % kCallerRecordSize;
  }
}

TEST_F(CallerRecordsStep, BytesBehindAShorterTextCarryOver) {
  install(R"(
    user USER.BBS
      name ABCDEF
      second-text Second text
    end
    user USER.BBS
      name XY
      second-text S
    end
  )");
  run(convert_caller_records);
  const std::string out = file_bytes(mp, "CALLER.SYS");
  ASSERT_EQ(out.size(), 444u);
  EXPECT_EQ(out.substr(1, 36), std::string("ABCDEF") + std::string(30, '\0'));
  EXPECT_EQ(out.substr(222 + 1, 36),
            std::string("XY\0DEF", 7) + std::string(29, '\0'));
  EXPECT_EQ(out.substr(222 + 37, 12), std::string("S\0cond text\0", 12));
  EXPECT_EQ(static_cast<uint8_t>(out[222 + 109]), 'X' + 'Y');
}

TEST_F(CallerRecordsStep, FullDiskEndsTheProgramWithTheBuffersWritten) {
  install_users(5);
  const std::string user = file_bytes(mp, "USER.BBS");
  mp.disk_capacity = static_cast<int64_t>(user.size()) + 2 * 444;
  EXPECT_EQ(run(convert_caller_records), 1);
  EXPECT_EQ(after_answer(), "DISK FULL!!!\r\n");
  EXPECT_EQ(mp.channels.substr(mp.channels.size() - 14), std::string(14, 's'));
  EXPECT_EQ(file_bytes(mp, "CALLER.SYS").size(), 888u);
  EXPECT_EQ(open_handle_count(mp), 0);
}

TEST_F(CallerRecordsStep, LastRecordsLostAtCloseAreAFullDisk) {
  install_users(1);
  mp.disk_capacity = 180;
  EXPECT_EQ(run(convert_caller_records), 1);
  EXPECT_EQ(after_answer(), "DISK FULL!!!\r\n");
  EXPECT_EQ(open_handle_count(mp), 0);
}

TEST_F(CallerRecordsStep, FailedCreateShowsAtTheFirstRecordOnly) {
  install_users(1);
  faults.fail_call = 1;  // the create
  EXPECT_EQ(run(convert_caller_records), 1);
  EXPECT_EQ(after_answer(), "DISK FULL!!!\r\n");

  reset();
  add_file(mp, "USER.BBS", std::string(179, 'x'));
  faults.fail_call = 1;
  EXPECT_EQ(run(convert_caller_records), -1);
  EXPECT_EQ(after_answer(), "\r\n\r\n");
}

// Fails each platform call of a whole run in turn. A run either ends with its
// closing lines or with "DISK FULL!!!" and exit code 1; either way its files
// are closed and CALLER.SYS holds a front part of the full conversion, whole
// records only, and whole two-record buffers after a full disk.
TEST_F(CallerRecordsStep, EachFailedCallEndsCleanly) {
  install_users(7);
  run(convert_caller_records);
  const CallRecords calls = rec.calls;
  const std::string whole = file_bytes(mp, "CALLER.SYS");
  ASSERT_EQ(whole.size(), 7u * 222);

  for (uint32_t n = 1; n <= calls.size(); ++n) {
    reset();
    install_users(7);
    faults.fail_call = n;
    const int code = run(convert_caller_records);
    const std::string out = file_bytes(mp, "CALLER.SYS");
    const CallRecord& call = calls[n - 1];
    EXPECT_EQ(open_handle_count(mp), 0) << "failing " << call;
    if (call.kind != CallKind::kSeek) {
      EXPECT_EQ(out, whole.substr(0, out.size())) << "failing " << call;
    }
    if (code == 1) {
      EXPECT_EQ(after_answer(), "DISK FULL!!!\r\n") << "failing " << call;
      EXPECT_EQ(out.size() % 444, 0u) << "failing " << call;
    } else {
      EXPECT_EQ(code, -1);
      EXPECT_EQ(out.size() % 222, 0u) << "failing " << call;
      const bool user_open_failed = n == 2;
      EXPECT_EQ(after_answer(), user_open_failed
                                    ? std::string(kMissingUser) + "\r\n\r\n"
                                    : "\r\n\r\n")
          << "failing " << call;
      // A failed read ends the input early and a failed move of the file
      // pointer reads from the wrong place, both unreported by design of
      // the file layer; everything else converts all of it.
      if (call.kind != CallKind::kRead && call.kind != CallKind::kSeek &&
          !user_open_failed) {
        EXPECT_EQ(out, whole) << "failing " << call;
      }
    }
  }
}

}  // namespace
}  // namespace pelk::test
