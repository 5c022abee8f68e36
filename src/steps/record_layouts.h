// Byte layouts of the v11 and v12 records the record conversions read and
// write: offsets and widths, little-endian numbers throughout.
#pragma once

#include <cstdint>

namespace pelk {

// v11 area record: SYSTEM.BBS (area 0, with the system counters) and
// SYSTEM1.BBS to SYSTEM99.BBS.
constexpr uint16_t kAreaRecordSize = 212;
constexpr uint16_t kAreaCallersLowOfs = 0;  // u16, SYSTEM.BBS only
constexpr uint16_t kAreaPrivilegeOfs = 2;   // s16, v11 privilege code
constexpr uint16_t kAreaMsgPathOfs = 4;     // text
constexpr uint16_t kAreaMsgPathLen = 120;
constexpr uint16_t kAreaUploadPathOfs = 124;  // text, may be empty
constexpr uint16_t kAreaUploadPathLen = 40;
constexpr uint16_t kAreaDownloadPathOfs = 164;  // text, the file area's home
constexpr uint16_t kAreaDownloadPathLen = 40;
constexpr uint16_t kAreaFlagsOfs = 204;          // u16, bit 0: PelkNet area
constexpr uint16_t kAreaCallersHighOfs = 206;    // u16, SYSTEM.BBS only
constexpr uint16_t kAreaQuotePositionOfs = 208;  // copied as stored
constexpr uint16_t kAreaFlagPelkNet = 0x0001;

// The quote-file position: bytes that both records hold alike, never decoded.
constexpr uint16_t kQuotePositionLen = 4;

// v12 system record: PELK.SYS holds exactly one.
constexpr uint16_t kSystemRecordSize = 3708;
constexpr uint16_t kSystemQuotePositionOfs = 2;  // kQuotePositionLen bytes
constexpr uint16_t kSystemCallersOfs = 6;        // u32

// v11 user record: USER.BBS is a plain sequence of them.
constexpr uint16_t kUserRecordSize = 180;
constexpr uint16_t kUserNameOfs = 0;  // text
constexpr uint16_t kUserNameLen = 36;
constexpr uint16_t kUserText2Ofs = 36;  // text
constexpr uint16_t kUserText2Len = 36;
constexpr uint16_t kUserPairsOfs = 72;  // 10 pairs of two u16
constexpr uint16_t kUserPairCount = 10;
constexpr uint16_t kUserPairSize = 4;
constexpr uint16_t kUserPairFirstOfs = 0;   // u16, 1-based: entry's byte 0
constexpr uint16_t kUserPairSecondOfs = 2;  // u16: entry's bytes 1 and 2
constexpr uint16_t kUserText3Ofs = 112;     // text
constexpr uint16_t kUserText3Len = 16;
constexpr uint16_t kUserWord128Ofs = 128;
constexpr uint16_t kUserSettingCodeOfs = 130;  // 2, 4, or anything else
constexpr uint16_t kUserWord134Ofs = 134;      // low 4 bits: settings 4..7
constexpr uint16_t kUserWord136Ofs = 136;      // low byte: v12 offset 190
constexpr uint16_t kUserWord138Ofs = 138;      // bit 0: settings bit 1
constexpr uint16_t kUserPrivilegeOfs = 140;    // s16, v11 privilege code
constexpr uint16_t kUserText4Ofs = 142;        // text
constexpr uint16_t kUserText4Len = 20;
constexpr uint16_t kUserWord162Ofs = 162;
constexpr uint16_t kUserWord166Ofs = 166;
constexpr uint16_t kUserWord168Ofs = 168;
constexpr uint16_t kUserWord170Ofs = 170;
constexpr uint16_t kUserWord172Ofs = 172;  // low byte: v12 offset 191
constexpr uint16_t kUserByte174Ofs = 174;  // low 7 bits: settings 8..14
constexpr uint16_t kUserByte175Ofs = 175;  // low 7 bits: settings 15..21
constexpr uint16_t kUserWord176Ofs = 176;
constexpr uint16_t kUserWord178Ofs = 178;

// v12 caller record: CALLER.SYS is a plain sequence of them.
constexpr uint16_t kCallerRecordSize = 222;
constexpr uint16_t kCallerKindOfs = 0;  // always 5
constexpr uint8_t kCallerKind = 5;
constexpr uint16_t kCallerNameOfs = 1;
constexpr uint16_t kCallerText2Ofs = 37;
constexpr uint16_t kCallerText3Ofs = 73;
constexpr uint16_t kCallerText4Ofs = 89;
constexpr uint16_t kCallerChecksumOfs = 109;
constexpr uint16_t kCallerEntriesOfs = 110;  // 20 entries of 4 bytes
constexpr uint16_t kCallerEntryCount = 20;
constexpr uint16_t kCallerEntrySize = 4;
constexpr uint16_t kCallerEntryFirstOfs = 0;   // u8, 0xFF: no entry
constexpr uint16_t kCallerEntrySecondOfs = 1;  // u16
constexpr uint16_t kCallerEntryLastOfs = 3;    // u8, always 0
constexpr uint8_t kCallerNoEntry = 0xFF;
constexpr uint16_t kCallerLow136Ofs = 190;
constexpr uint16_t kCallerLow172Ofs = 191;
constexpr uint16_t kCallerWord128Ofs = 192;
constexpr uint16_t kCallerWord162Ofs = 194;
constexpr uint16_t kCallerWord166Ofs = 196;
constexpr uint16_t kCallerWord168Ofs = 198;
constexpr uint16_t kCallerWord170Ofs = 200;
constexpr uint16_t kCallerZero202Ofs = 202;  // u32 zero
constexpr uint16_t kCallerWord176Ofs = 206;
constexpr uint16_t kCallerWord178Ofs = 208;
constexpr uint16_t kCallerZero210Ofs = 210;   // u32 zero; 214..217 never set
constexpr uint16_t kCallerSettingsOfs = 218;  // u32 caller settings word

// Fields of the caller settings word: the mask of the field's width and the
// number of its lowest bit. Bit 0 and bits 25 to 31 stay zero.
struct SettingsField {
  uint32_t mask;
  uint16_t first_bit;
};
constexpr SettingsField kSettingsWord138 = {0x1, 1};     // bit 0 of word 138
constexpr SettingsField kSettingsCode = {0x3, 2};        // setting code, mapped
constexpr SettingsField kSettingsWord134 = {0xF, 4};     // low 4 bits of 134
constexpr SettingsField kSettingsByte174 = {0x7F, 8};    // low 7 bits of 174
constexpr SettingsField kSettingsByte175 = {0x7F, 15};   // low 7 bits of 175
constexpr SettingsField kSettingsPrivilege = {0x7, 22};  // v12 level 0 to 7

// v11 event record: SCHED.BBS is a plain sequence of them.
constexpr uint16_t kEventRecordSize = 34;
constexpr uint16_t kEventDayOfs = 6;      // s16, 0 Sunday .. 6 Saturday, 7 all
constexpr uint16_t kEventHourOfs = 8;     // s16
constexpr uint16_t kEventMinuteOfs = 10;  // s16
constexpr uint16_t kEventLengthOfs = 14;  // s16
constexpr uint16_t kEventStateOfs = 16;   // s16: 0 unused, -1 commented out
constexpr uint16_t kEventErrorlevelOfs = 20;  // s16
constexpr uint16_t kEventTagOfs = 22;         // one letter

// MAIL.SYS, the node record: one record, numbers as signed words.
constexpr uint16_t kNodeRecordSize = 174;
constexpr uint16_t kNodeNodeOfs = 0;
constexpr uint16_t kNodeNetOfs = 168;
constexpr uint16_t kNodeAltNodeOfs = 170;
constexpr uint16_t kNodeAltNetOfs = 172;

}  // namespace pelk
