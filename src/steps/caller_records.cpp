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

// The first entries come from the v11 pairs, the rest are empty.
void build_entry_table(const uint8_t* user, uint8_t* caller) {
  uint8_t* entries = caller + kCallerEntriesOfs;
  for (uint16_t i = 0; i < kUserPairCount; ++i) {
    const uint8_t* pair = user + kUserPairsOfs + i * kUserPairSize;
    uint8_t* entry = entries + i * kCallerEntrySize;
    entry[kCallerEntryFirstOfs] =
        static_cast<uint8_t>(get_le16(pair + kUserPairFirstOfs) - 1);
    copy_word(entry, kCallerEntrySecondOfs, pair, kUserPairSecondOfs);
    entry[kCallerEntryLastOfs] = 0;
  }
  for (uint16_t i = kUserPairCount; i < kCallerEntryCount; ++i) {
    uint8_t* entry = entries + i * kCallerEntrySize;
    entry[kCallerEntryFirstOfs] = kCallerNoEntry;
    put_le16(entry + kCallerEntrySecondOfs, 0);
    entry[kCallerEntryLastOfs] = 0;
  }
}

// A caller record that did not reach the disk ends the program, after the
// files still open (-1: none) are closed.
void exit_disk_full(Converter& c, int16_t user_file, int16_t caller_file) {
  standard_output(c.platform, "DISK FULL!!!\r\n");
  file_close(c.files, user_file);
  file_close(c.files, caller_file);
  end_program(c, 1);
}

}  // namespace

uint32_t caller_settings(const uint8_t* user) {
  uint32_t word = 0;
  word = set_field(word, privilege_level(get_le16s(user + kUserPrivilegeOfs)),
                   kSettingsPrivilege);
  word = set_field(word, setting_value(get_le16(user + kUserSettingCodeOfs)),
                   kSettingsCode);
  word = set_field(word, user[kUserByte174Ofs], kSettingsByte174);
  word = set_field(word, user[kUserByte175Ofs], kSettingsByte175);
  word = set_field(word, get_le16(user + kUserWord138Ofs), kSettingsWord138);
  word = set_field(word, get_le16(user + kUserWord134Ofs), kSettingsWord134);
  return word;
}

void build_caller_record(const uint8_t* user, uint8_t* caller) {
  caller[kCallerKindOfs] = kCallerKind;
  copy_field_text(caller + kCallerNameOfs, user + kUserNameOfs, kUserNameLen);
  copy_field_text(caller + kCallerText2Ofs, user + kUserText2Ofs,
                  kUserText2Len);
  copy_field_text(caller + kCallerText3Ofs, user + kUserText3Ofs,
                  kUserText3Len);
  copy_field_text(caller + kCallerText4Ofs, user + kUserText4Ofs,
                  kUserText4Len);
  put_le32(caller + kCallerZero202Ofs, 0);
  caller[kCallerChecksumOfs] = name_checksum(caller + kCallerNameOfs);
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

  while (file_read(c.files, user_file, user, kUserRecordSize) ==
         kUserRecordSize) {
    build_caller_record(user, caller);
    if (file_write(c.files, caller_file, caller, kCallerRecordSize) !=
        kCallerRecordSize)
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
