#include <cstring>

#include "console/console.h"
#include "console/step_protocol.h"
#include "steps/record_builders.h"
#include "steps/record_fields.h"
#include "steps/record_layouts.h"
#include "steps/steps.h"
#include "support/bytes.h"

namespace pelk {

namespace {

// Two-bit setting code of v11 to its v12 value: 2 -> 0, 4 -> 1, else 2.
uint32_t setting_value(uint16_t code) {
  if (code == 2) return 0;
  if (code == 4) return 1;
  return 2;
}

// Both records are little-endian: a word moves as its two bytes.
void copy_word(uint8_t* caller, uint16_t caller_ofs, const uint8_t* user,
               uint16_t user_ofs) {
  std::memcpy(caller + caller_ofs, user + user_ofs, 2);
}

// The first entries come from the v11 pairs, the rest are empty. A pair is
// two words, first then second; its entry is the byte first - 1, second, 0.
static_assert(kUserPairFirstOfs == 0 && kUserPairSecondOfs == 2 &&
              kUserPairSize == 4 && kCallerEntryFirstOfs == 0 &&
              kCallerEntrySecondOfs == 1 && kCallerEntryLastOfs == 3 &&
              kCallerEntrySize == 4);
void build_entry_table(const uint8_t* user, uint8_t* caller) {
  uint8_t* entries = caller + kCallerEntriesOfs;
  for (uint16_t i = 0; i < kUserPairCount; ++i) {
    const uint32_t pair =
        get_le_word<uint32_t>(user + kUserPairsOfs + i * kUserPairSize);
    put_le_word<uint32_t>(entries + i * kCallerEntrySize,
                          ((pair - 1) & 0xffu) | ((pair >> 16) << 8));
  }
  for (uint16_t i = kUserPairCount; i < kCallerEntryCount; ++i)
    put_le_word<uint32_t>(entries + i * kCallerEntrySize, kCallerNoEntry);
}

// Texts move a register's width at a time (a caller file holds hundreds of
// thousands of them); DOS's registers are 16 bits wide.
#if defined(PELK_DOS)
using TextWord = uint32_t;
#else
using TextWord = uint64_t;
#endif
constexpr uint16_t kTextWordBytes = sizeof(TextWord);
constexpr TextWord kOnes = static_cast<TextWord>(~TextWord{0} / 0xff);
constexpr TextWord kHighs = static_cast<TextWord>(kOnes << 7);
constexpr TextWord kLowBytes =
    static_cast<TextWord>(~TextWord{0} / 0xffff * 0xff);

// A text's codes are summed in 16-bit lanes, each the sum of two bytes of
// every word: a whole name cannot overflow one.
static_assert(kUserNameLen * 255 < 65536, "a lane of a name's sum overflows");
uint8_t checksum_of_lanes(TextWord lanes) {
  constexpr TextWord kLaneOnes = static_cast<TextWord>(~TextWord{0} / 0xffff);
  return static_cast<uint8_t>((lanes * kLaneOnes) >> (8 * kTextWordBytes - 16));
}

// What copy_field_text does, a word at a time; when summed, the codes of the
// text are added to lanes. Bytes of dest behind the terminator keep what
// they held; nothing is read or written beyond the field's first width - 1
// bytes and the terminator's place.
template <bool kSummed>
void copy_text(uint8_t* dest, const uint8_t* field, uint16_t width,
               TextWord& lanes) {
  const uint16_t most = static_cast<uint16_t>(width - 1);
  uint16_t i = 0;
  for (; i + kTextWordBytes <= most;
       i = static_cast<uint16_t>(i + kTextWordBytes)) {
    const TextWord v = get_le_word<TextWord>(field + i);
    // The lowest bit set is the top bit of the first zero byte.
    const TextWord zeros = (v - kOnes) & ~v & kHighs;
    if (zeros != 0) {
      const TextWord mask = zeros ^ (zeros - 1);  // its bytes and the zero
      const TextWord text = v & mask;
      put_le_word<TextWord>(dest + i,
                            (get_le_word<TextWord>(dest + i) & ~mask) | text);
      if constexpr (kSummed)
        lanes += (text & kLowBytes) + ((text >> 8) & kLowBytes);
      return;
    }
    put_le_word<TextWord>(dest + i, v);
    if constexpr (kSummed) lanes += (v & kLowBytes) + ((v >> 8) & kLowBytes);
  }
  for (; i < most && field[i] != 0; ++i) {
    dest[i] = field[i];
    if constexpr (kSummed) lanes += field[i];
  }
  dest[i] = 0;
}

// A caller record that did not reach the disk ends the program, after the
// files still open (-1: none) are closed.
void exit_disk_full(Converter& c, int16_t user_file, int16_t caller_file) {
  standard_output(c.platform, "DISK FULL!!!\r\n");
  file_close(c.files, user_file);
  file_close(c.files, caller_file);
  end_program(c, 1);
}

// file_write of a converted record: copied straight into the file's buffer
// where it has one (a copy of a fixed size, which the compiler inlines).
bool write_caller_record(FileLayer& files, int16_t file, uint8_t* caller) {
  uint8_t* room = file_write_view(files, file, caller, kCallerRecordSize);
  if (room == caller)
    return file_write(files, file, caller, kCallerRecordSize) ==
           kCallerRecordSize;
  if (room == nullptr) return false;
  std::memcpy(room, caller, kCallerRecordSize);
  return true;
}

}  // namespace

// The fields of the settings word do not overlap: each is set once into a
// word that starts empty.
uint32_t caller_settings(const uint8_t* user) {
  auto bits = [](uint32_t value, SettingsField field) {
    return (value & field.mask) << field.first_bit;
  };
  return bits(privilege_level(get_le16s(user + kUserPrivilegeOfs)),
              kSettingsPrivilege) |
         bits(setting_value(get_le16(user + kUserSettingCodeOfs)),
              kSettingsCode) |
         bits(user[kUserByte174Ofs], kSettingsByte174) |
         bits(user[kUserByte175Ofs], kSettingsByte175) |
         bits(get_le16(user + kUserWord138Ofs), kSettingsWord138) |
         bits(get_le16(user + kUserWord134Ofs), kSettingsWord134);
}

void build_caller_record(const uint8_t* user, uint8_t* caller) {
  caller[kCallerKindOfs] = kCallerKind;
  TextWord name_lanes = 0;
  TextWord unused = 0;
  copy_text<true>(caller + kCallerNameOfs, user + kUserNameOfs, kUserNameLen,
                  name_lanes);
  copy_text<false>(caller + kCallerText2Ofs, user + kUserText2Ofs,
                   kUserText2Len, unused);
  copy_text<false>(caller + kCallerText3Ofs, user + kUserText3Ofs,
                   kUserText3Len, unused);
  copy_text<false>(caller + kCallerText4Ofs, user + kUserText4Ofs,
                   kUserText4Len, unused);
  put_le32(caller + kCallerZero202Ofs, 0);
  caller[kCallerChecksumOfs] = checksum_of_lanes(name_lanes);
  build_entry_table(user, caller);
  put_le32(caller + kCallerSettingsOfs, caller_settings(user));
  caller[kCallerLow136Ofs] = user[kUserWord136Ofs];
  caller[kCallerLow172Ofs] = user[kUserWord172Ofs];
  copy_word(caller, kCallerWord128Ofs, user, kUserWord128Ofs);
  copy_word(caller, kCallerWord162Ofs, user, kUserWord162Ofs);
  copy_word(caller, kCallerWord166Ofs, user, kUserWord166Ofs);
  copy_word(caller, kCallerWord168Ofs, user, kUserWord168Ofs);
  copy_word(caller, kCallerWord170Ofs, user, kUserWord170Ofs);
  copy_word(caller, kCallerWord176Ofs, user, kUserWord176Ofs);
  copy_word(caller, kCallerWord178Ofs, user, kUserWord178Ofs);
  put_le32(caller + kCallerZero210Ofs, 0);
}

void convert_caller_records(Converter& c) {
  static const char* const kHeader[] = {
      "Creating v12's CALLER.SYS from v11's USER.BBS.",
  };
  print_step_header(c.platform, kHeader);
  if (!ask_do_this(c.platform)) return;

  // Zeroed once, not per caller: the bytes behind a text's terminator keep
  // what earlier callers left there, as converted caller files always held.
  uint8_t caller[kCallerRecordSize] = {};
  uint8_t user[kUserRecordSize];

  const int16_t caller_file =
      create_under_prefix(c.files, c.output_prefix, "caller.sys");
  const int16_t user_file = file_open(c.files, "USER.BBS", kAccessRead);
  if (user_file == -1) {
    direct_output(c.platform,
                  "v11's USER.BBS doesn't exist, skipping this step\r\n");
    file_close(c.files, caller_file);
    print_closing_lines(c.platform);
    return;
  }

  for (;;) {
    // Converted where the buffer holds it.
    const uint8_t* record =
        file_read_view(c.files, user_file, user, kUserRecordSize);
    if (record == nullptr) break;
    build_caller_record(record, caller);
    if (!write_caller_record(c.files, caller_file, caller))
      exit_disk_full(c, user_file, caller_file);
  }

  file_close(c.files, user_file);
  // The last records may reach the disk only now; losing them is a full
  // disk too. A CALLER.SYS that was never created has nothing to lose here.
  if (file_close(c.files, caller_file) != 1 && caller_file != -1)
    exit_disk_full(c, -1, -1);
  print_closing_lines(c.platform);
}

}  // namespace pelk
