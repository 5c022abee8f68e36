#include <cstring>

#if defined(__SSE2__) && !defined(PELK_DOS)
#include <emmintrin.h>

#include <array>
#include <utility>
#define PELK_CALLER_VECTORS 1
#endif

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
constexpr uint32_t setting_value(uint16_t code) {
  if (code == 2) return 0;
  if (code == 4) return 1;
  return 2;
}

// Both records are little-endian: a word moves as its two bytes.
void copy_word(uint8_t* caller, uint16_t caller_ofs, const uint8_t* user,
               uint16_t user_ofs) {
  std::memcpy(caller + caller_ofs, user + user_ofs, 2);
}

#if defined(PELK_CALLER_VECTORS)

// Texts move sixteen bytes at a time (a caller file holds hundreds of
// thousands of them). The field's bytes are scanned for the terminator;
// whole vectors of the text are stored over the destination, then the
// terminator and the 15 bytes behind it, saved before, over them. Every
// store begins at or before the terminator, so that the last one covers all
// the others spilled.
constexpr uint16_t kVectorBytes = 16;

__m128i load_vector(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
void store_vector(uint8_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// Bit i set where byte i of v is zero.
uint64_t zero_bytes(__m128i v) {
  return static_cast<uint32_t>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())));
}

// Lanes i < n all ones, the rest zero, for -32 <= n <= 48: the 16 bytes at
// kPrefixMask + 48 - n.
alignas(16) constexpr uint8_t kPrefixMask[96] = {
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};

// Where copy_field_text puts the terminator of the field of kWidth bytes at
// field: at its first zero byte, else at its last place. Reads whole
// vectors of the field, at most its first 48 bytes (the caller keeps them
// inside the record).
template <uint16_t kWidth>
uint16_t text_end(const uint8_t* field) {
  constexpr uint16_t kMost = kWidth - 1;
  constexpr uint16_t kVectors = (kMost + kVectorBytes - 1) / kVectorBytes;
  static_assert(kVectors >= 1 && kVectors <= 3 && kMost < 48);
  constexpr uint64_t kLast = uint64_t{1} << kMost;
  uint64_t zeros = zero_bytes(load_vector(field));
  if constexpr (kVectors == 1)
    return static_cast<uint16_t>(__builtin_ctzll(zeros | kLast));
  // Most texts end in their first vector.
  if (zeros == 0) [[unlikely]] {
    zeros = kLast;
    for (uint16_t k = 1; k < kVectors; ++k)
      zeros |= zero_bytes(load_vector(field + k * kVectorBytes))
               << (k * kVectorBytes);
  }
  return static_cast<uint16_t>(__builtin_ctzll(zeros));
}

// The terminator and the 15 bytes behind it, as they are at text before the
// text that ends at end is stored.
__m128i behind_text(const uint8_t* text, uint16_t end) {
  return _mm_slli_si128(load_vector(text + end + 1), 1);
}

// The text of the field of kWidth bytes at field, ending at end, stored at
// dest with what lay behind its terminator put back.
template <uint16_t kWidth>
void place_text(uint8_t* dest, const uint8_t* field, uint16_t end,
                __m128i behind) {
  store_vector(dest, load_vector(field));
  for (uint16_t k = 1; k * kVectorBytes < kWidth - 1; ++k)
    if (end >= k * kVectorBytes)
      store_vector(dest + k * kVectorBytes,
                   load_vector(field + k * kVectorBytes));
  store_vector(dest + end, behind);
}

// The low byte of the sum of the codes before end, taken as bytes across
// the vectors, then across the lanes.
uint8_t name_checksum(const uint8_t* name, uint16_t end) {
  static_assert(kUserNameLen <= 48);
  const uint8_t* mask = kPrefixMask + 48 - end;
  __m128i lanes = _mm_and_si128(load_vector(name), load_vector(mask));
  if (end >= kVectorBytes) [[unlikely]] {
    for (uint16_t k = 1; k < 3; ++k)
      lanes = _mm_add_epi8(lanes,
                           _mm_and_si128(load_vector(name + k * kVectorBytes),
                                         load_vector(mask + k * kVectorBytes)));
  }
  const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
  return static_cast<uint8_t>(_mm_cvtsi128_si32(sums) +
                              _mm_extract_epi16(sums, 4));
}

// The texts and the name's checksum; each field's loads stay inside the
// user record (180 bytes) and its stores inside the caller record. What
// lies behind each terminator is read before any text is stored: a load
// that a recent store covers only in part waits until that store is done.
static_assert(kUserNameOfs + 48 <= kUserRecordSize &&
              kUserText2Ofs + 48 <= kUserRecordSize &&
              kUserText3Ofs + 16 <= kUserRecordSize &&
              kUserText4Ofs + 32 <= kUserRecordSize &&
              kCallerText4Ofs + kUserText4Len + 16 <= kCallerRecordSize);
void build_texts(const uint8_t* __restrict user, uint8_t* __restrict caller) {
  const uint16_t name_end = text_end<kUserNameLen>(user + kUserNameOfs);
  const uint16_t end2 = text_end<kUserText2Len>(user + kUserText2Ofs);
  const uint16_t end3 = text_end<kUserText3Len>(user + kUserText3Ofs);
  const uint16_t end4 = text_end<kUserText4Len>(user + kUserText4Ofs);
  const __m128i name_behind = behind_text(caller + kCallerNameOfs, name_end);
  const __m128i behind2 = behind_text(caller + kCallerText2Ofs, end2);
  const __m128i behind3 = behind_text(caller + kCallerText3Ofs, end3);
  const __m128i behind4 = behind_text(caller + kCallerText4Ofs, end4);
  place_text<kUserNameLen>(caller + kCallerNameOfs, user + kUserNameOfs,
                           name_end, name_behind);
  place_text<kUserText2Len>(caller + kCallerText2Ofs, user + kUserText2Ofs,
                            end2, behind2);
  place_text<kUserText3Len>(caller + kCallerText3Ofs, user + kUserText3Ofs,
                            end3, behind3);
  place_text<kUserText4Len>(caller + kCallerText4Ofs, user + kUserText4Ofs,
                            end4, behind4);
  caller[kCallerChecksumOfs] = name_checksum(user + kUserNameOfs, name_end);
}

// Four pairs at a time; the last vector overlaps the one before.
static_assert(kUserPairCount == 10 && kCallerEntryCount == 20);
void build_entry_table(const uint8_t* __restrict user,
                       uint8_t* __restrict caller) {
  const __m128i low_byte = _mm_set1_epi32(0xff);
  const __m128i high_bytes = _mm_set1_epi32(static_cast<int>(0xffffff00u));
  const uint16_t firsts[] = {0, 16, 24};
  for (const uint16_t at : firsts) {
    const __m128i pairs = load_vector(user + kUserPairsOfs + at);
    const __m128i first =
        _mm_and_si128(_mm_add_epi8(pairs, low_byte), low_byte);
    const __m128i second = _mm_and_si128(_mm_srli_epi32(pairs, 8), high_bytes);
    store_vector(caller + kCallerEntriesOfs + at, _mm_or_si128(first, second));
  }
  uint8_t* empty = caller + kCallerEntriesOfs + kUserPairCount * 4;
  store_vector(empty, low_byte);
  store_vector(empty + 16, low_byte);
  store_vector(empty + 24, low_byte);
}

// The bytes from 190 to 205 as one vector of words: the two low bytes, the
// words 128 and 162, the three words from 166, two zero words.
static_assert(kCallerLow172Ofs == kCallerLow136Ofs + 1 &&
              kCallerWord128Ofs == kCallerLow136Ofs + 2 &&
              kCallerWord162Ofs == kCallerLow136Ofs + 4 &&
              kCallerWord166Ofs == kCallerLow136Ofs + 6 &&
              kUserWord168Ofs == kUserWord166Ofs + 2 &&
              kCallerWord168Ofs == kCallerWord166Ofs + 2 &&
              kUserWord170Ofs == kUserWord166Ofs + 4 &&
              kCallerWord170Ofs == kCallerWord166Ofs + 4 &&
              kCallerZero202Ofs == kCallerLow136Ofs + 12);
void place_fixed_fields(const uint8_t* __restrict user,
                        uint8_t* __restrict caller) {
  // The four words from 164 land as words 2 to 5; word 2 is then replaced.
  __m128i words = _mm_slli_si128(
      _mm_loadl_epi64(
          reinterpret_cast<const __m128i*>(user + kUserWord166Ofs - 2)),
      4);
  words = _mm_insert_epi16(words, get_le16(user + kUserWord162Ofs), 2);
  words = _mm_insert_epi16(words, get_le16(user + kUserWord128Ofs), 1);
  // Word 0 is the word 136 until its high byte is replaced.
  words = _mm_insert_epi16(words, get_le16(user + kUserWord136Ofs), 0);
  store_vector(caller + kCallerLow136Ofs, words);
  caller[kCallerLow172Ofs] = user[kUserWord172Ofs];
  copy_word(caller, kCallerWord176Ofs, user, kUserWord176Ofs);
  copy_word(caller, kCallerWord178Ofs, user, kUserWord178Ofs);
  put_le32(caller + kCallerZero210Ofs, 0);
}

// Everything but the kind and the texts.
void build_fields(const uint8_t* __restrict user, uint8_t* __restrict caller) {
  build_entry_table(user, caller);
  place_fixed_fields(user, caller);
  put_le32(caller + kCallerSettingsOfs, caller_settings(user));
}

#else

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

#endif

// A caller record that did not reach the disk ends the program, after the
// files still open (-1: none) are closed.
void exit_disk_full(Converter& c, int16_t user_file, int16_t caller_file) {
  standard_output(c.platform, "DISK FULL!!!\r\n");
  file_close(c.files, user_file);
  file_close(c.files, caller_file);
  end_program(c, 1);
}

#if defined(PELK_CALLER_VECTORS)

// The record converted straight into the file's buffer where it has one;
// the texts are built in caller, which keeps what lies behind their
// terminators, and copied from there.
bool convert_caller_record(FileLayer& files, int16_t file, const uint8_t* user,
                           uint8_t* caller) {
  uint8_t* room = file_write_view(files, file, caller, kCallerRecordSize);
  if (room == nullptr) return false;
  build_texts(user, caller);
  if (room == caller) {
    build_fields(user, caller);
    return file_write(files, file, caller, kCallerRecordSize) ==
           kCallerRecordSize;
  }
  // The kind, the texts and the checksum, before the entries from 110 on:
  // copied once the fields are built, when the texts' stores are done.
  build_fields(user, room);
  // Whole vectors, then one that ends where the entries begin.
  constexpr uint16_t kLastVector = kCallerEntriesOfs - kVectorBytes;
  static_assert(kCallerKindOfs == 0 && kCallerChecksumOfs < kCallerEntriesOfs);
  for (uint16_t at = 0; at < kLastVector; at += kVectorBytes)
    store_vector(room + at, load_vector(caller + at));
  store_vector(room + kLastVector, load_vector(caller + kLastVector));
  // Never set: the zeros the caller buffer starts with.
  put_le32(room + kCallerZero210Ofs + 4, 0);
  return true;
}

#else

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

bool convert_caller_record(FileLayer& files, int16_t file, const uint8_t* user,
                           uint8_t* caller) {
  build_caller_record(user, caller);
  return write_caller_record(files, file, caller);
}

#endif

}  // namespace

#if defined(PELK_CALLER_VECTORS)

// The privilege level and the setting code (the settings word's fields
// that map codes) from one table, the rest by masks, each in place.
// Indexed by the privilege codes -2 to 10, then one for every other code
// (11 stands for them), and by the setting codes 2 to 4, then one for every
// other code (5).
constexpr uint32_t settings_by_code(uint16_t level_index, uint16_t code_index) {
  return uint32_t{privilege_level(static_cast<int16_t>(level_index - 2))}
             << kSettingsPrivilege.first_bit |
         setting_value(static_cast<uint16_t>(code_index + 2))
             << kSettingsCode.first_bit;
}
template <size_t... kIndex>
constexpr std::array<uint32_t, sizeof...(kIndex)> settings_table(
    std::index_sequence<kIndex...>) {
  return {settings_by_code(kIndex / 4, kIndex % 4)...};
}
constexpr auto kSettingsByCode = settings_table(std::make_index_sequence<56>());

uint32_t caller_settings(const uint8_t* user) {
  // Codes below the tables' first wrap round to large indexes.
  const uint32_t level =
      static_cast<uint32_t>(get_le16s(user + kUserPrivilegeOfs) + 2);
  const uint32_t code = get_le16(user + kUserSettingCodeOfs) - 2u;
  // The two low 7-bit fields side by side: y + (y & 0x7f) moves the upper
  // one down by one bit.
  static_assert(kUserByte175Ofs == kUserByte174Ofs + 1 &&
                kSettingsByte175.first_bit == kSettingsByte174.first_bit + 7 &&
                kSettingsByte174.mask == 0x7f && kSettingsByte175.mask == 0x7f);
  const uint32_t bytes = get_le16(user + kUserByte174Ofs) & 0x7f7fu;
  return kSettingsByCode[size_t{level < 13 ? level : 13} * 4 +
                         (code < 3 ? code : 3)] |
         (bytes + (bytes & 0x7fu)) << (kSettingsByte174.first_bit - 1) |
         (user[kUserWord138Ofs] & kSettingsWord138.mask)
             << kSettingsWord138.first_bit |
         (user[kUserWord134Ofs] & kSettingsWord134.mask)
             << kSettingsWord134.first_bit;
}

void build_caller_record(const uint8_t* user, uint8_t* caller) {
  caller[kCallerKindOfs] = kCallerKind;
  build_texts(user, caller);
  build_fields(user, caller);
}

#else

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

#endif

void convert_caller_records(Converter& c) {
  static const char* const kHeader[] = {
      "Creating v12's CALLER.SYS from v11's USER.BBS.",
  };
  print_step_header(c.platform, kHeader);
  if (!ask_do_this(c.platform)) return;

  // Zeroed once, not per caller: the bytes behind a text's terminator keep
  // what earlier callers left there, as converted caller files always held.
  uint8_t caller[kCallerRecordSize] = {};
#if defined(PELK_CALLER_VECTORS)
  caller[kCallerKindOfs] = kCallerKind;  // copied out with the texts
#endif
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
    if (!convert_caller_record(c.files, caller_file, record, caller))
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
