#include "support/format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace pelk {
namespace {

Arg i16(int v) {
  return Arg(static_cast<int16_t>(v));
}
Arg u16(int v) {
  return Arg(static_cast<uint16_t>(v));
}
Arg i32(int32_t v) {
  return Arg(v);
}
Arg u32(uint32_t v) {
  return Arg(v);
}
Arg ch(char c) {
  return Arg(c);
}

struct Case {
  std::string format;
  std::vector<Arg> args;
  std::string expected;
};

// Formats into a destination of exactly 301 bytes, so the sanitizer build
// catches any write past it, and checks that the count matches the text.
std::string format_of(const std::string& format, const std::vector<Arg>& args,
                      uint16_t* count = nullptr) {
  std::vector<char> dest(kFormatCap + 1, '#');
  const uint16_t n = format_args(dest.data(), format.c_str(), args.data(),
                                 static_cast<uint16_t>(args.size()));
  const auto end = std::find(dest.begin(), dest.end(), '\0');
  EXPECT_NE(end, dest.end()) << "result not terminated";
  const std::string text(dest.begin(), end);
  EXPECT_EQ(n, text.size());
  if (count != nullptr) *count = n;
  return text;
}

void check_table(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::string trace = "format \"";
    trace += c.format;
    trace += '"';
    SCOPED_TRACE(trace);
    EXPECT_EQ(format_of(c.format, c.args), c.expected);
  }
}

TEST(Format, WidthFlagsAndSigns) {
  check_table({
      {"%5d", {i16(42)}, "   42"},
      {"%-5d", {i16(42)}, "42   "},
      {"%05d", {i16(42)}, "00042"},
      {"%02d", {i16(7)}, "07"},
      {"%2d", {i16(123)}, "123"},
      {"%-3d", {i16(2)}, "2  "},
      {"%d", {i16(-5)}, "-5"},
      {"%5d", {i16(-5)}, "   -5"},
      {"%-5d", {i16(-5)}, "-5   "},
      {"%05d", {i16(-5)}, "000-5"},
      {"%-05d|", {i16(42)}, "42   |"},
      {"%.5d", {i16(42)}, "42"},
      {"%d", {i16(0)}, "0"},
      {"%4d", {i16(1234)}, "1234"},
      {"[%3d][%-4d]", {i16(1), i16(22)}, "[  1][22  ]"},
  });
}

TEST(Format, GroupingInEveryBase) {
  check_table({
      {"%,d", {i16(1234)}, "1,234"},
      {"%,d", {i16(123)}, "123"},
      {"%,d", {i16(1000)}, "1,000"},
      {"%,ld", {i32(1234567)}, "1,234,567"},
      {"%,ld", {i32(100000)}, "100,000"},
      {"%,d", {i16(-12345)}, "-12,345"},
      {"%9,ld", {i32(1234567)}, "1,234,567"},
      {"%10,ld", {i32(1234567)}, " 1,234,567"},
      {"%08,d", {i16(-1234)}, "00-1,234"},
      {"%,x", {i32(0x12345)}, "2,345"},  // low 16 bits without "l"
      {"%,lx", {i32(0x12345)}, "12,345"},
      {"%,o", {i16(4096)}, "10,000"},
      {"%,d", {i16(0)}, "0"},
  });
}

TEST(Format, Bases) {
  check_table({
      {"%x", {i16(255)}, "FF"},
      {"%X", {i16(255)}, "FF"},
      {"%o", {i16(8)}, "10"},
      {"%a", {i16(35)}, "Z"},
      {"%a", {i16(36)}, "10"},
      {"%A", {i16(36)}, "10"},
      {"%lu", {i32(65535)}, "65535"},
      {"%u", {i16(1000)}, "1000"},
      {"%D %U %O", {i16(-1), i16(9), i16(9)}, "-1 9 11"},
      {"%lo", {i32(0x7FFFFFFF)}, "17777777777"},
      {"%la", {i32(0x7FFFFFFF)}, "ZIK0ZJ"},
      {"%lx", {i32(0x7FFFFFFF)}, "7FFFFFFF"},
  });
}

// The 16-bit origin shows in how values are taken without and with "l".
TEST(Format, SixteenAndThirtyTwoBitValues) {
  check_table({
      {"%u", {i16(-1)}, "65535"},
      {"%x", {i16(-1)}, "FFFF"},
      {"%o", {i16(-1)}, "177777"},
      {"%a", {i16(-1)}, "1EKF"},
      {"%d", {i16(-32768)}, "-32768"},
      {"%d", {u16(65535)}, "-1"},
      {"%ld", {i32(INT32_MIN)}, "-2147483648"},
      {"%,ld", {i32(INT32_MIN)}, "-2,147,483,648"},
      {"%ld", {i32(INT32_MAX)}, "2147483647"},
      {"%d", {i32(INT32_MIN)}, "0"},  // low 16 bits
      {"%d", {i32(70000)}, "4464"},
      {"%d", {i32(40000)}, "-25536"},
      {"%u", {i32(40000)}, "40000"},
      // "l" widens a 16-bit value as its C++ type widens, then bit 31 is
      // cleared for every base but d.
      {"%ld", {i16(-1)}, "-1"},
      {"%lu", {u16(65535)}, "65535"},
      {"%lu", {i16(-1)}, "2147483647"},
      {"%lu", {u32(0xFFFFFFFFu)}, "2147483647"},
      {"%lx", {u32(0x80000000u)}, "0"},
      {"%d", {ch('A')}, "65"},
  });
}

TEST(Format, CharactersAndTexts) {
  static const std::string long_text(250, 't');
  check_table({
      {"%c", {i16(65)}, "A"},
      {"%c", {ch('z')}, "z"},
      {"%c", {i16(0x141)}, "A"},
      {"%lc", {i32(66)}, "B"},
      {"%3c", {i16(65)}, "  A"},
      {"%3c|", {i16(0)}, "  |"},
      {"%-3c|", {i16(0)}, "  |"},
      {"%c%c", {ch('\xE9'), ch('!')}, "\xE9!"},
      {"%s", {long_text.c_str()}, std::string(200, 't')},
      {"%.3s", {"abcdef"}, "abc"},
      {"%.0s|", {"abcdef"}, "|"},
      {"%.s|", {"abcdef"}, "|"},
      {"%.10s", {"abc"}, "abc"},
      {"%-6s|", {"ab"}, "ab    |"},
      {"%6s|", {"ab"}, "    ab|"},
      {"%06s", {"ab"}, "0000ab"},
      {"%5.2s|", {"abcdef"}, "   ab|"},
      {"%ls", {"x"}, "x"},
      {"%s", {""}, ""},
      {"MsgArea = %s D=\"%s\" P=%d",
       {"1", "General", i16(3)},
       "MsgArea = 1 D=\"General\" P=3"},
  });
}

TEST(Format, OtherConversionCharactersTakeNoArgument) {
  check_table({
      {"%%", {}, "%"},
      {"%5%", {}, "%"},
      {"%-05.3,l%|", {}, "%|"},
      {"100%%", {}, "100%"},
      {"%q%d", {i16(7)}, "q7"},
      {"%Q%s", {"t"}, "Qt"},
      {"%5q|", {}, "q|"},
      {"%!%d!", {i16(1)}, "!1!"},
  });
}

// A part out of its place ends the conversion: it is taken as the conversion
// character, and what follows is copied.
TEST(Format, PartsOutOfOrder) {
  check_table({
      {"%0-5d%d", {i16(42)}, "-5d42"},
      {"%--5d", {i16(42)}, "-5d"},
      {"%l,d", {i16(42)}, ",d"},
      {"%,.2d", {i16(42)}, ".2d"},
      {"%.2.3s", {"abc"}, ".3s"},
      {"%Ld", {i16(42)}, "Ld"},
      {"%ll", {}, "l"},
  });
}

TEST(Format, FormatEndingInsideConversionEndsResult) {
  check_table({
      {"ab%", {}, "ab"},
      {"ab%-", {i16(1)}, "ab"},
      {"ab%05", {i16(1)}, "ab"},
      {"ab%-05.3,l", {i16(1)}, "ab"},
      {"%d%12", {i16(1)}, "1"},
  });
  // Bytes after the terminator must not be read: the format sits at the very
  // end of its allocation, and the stray bytes of the first case would
  // otherwise show.
  const std::vector<char> stray = {'a', '%', '5', '\0', 'd', 'X'};
  char dest[kFormatCap + 1];
  const Arg one = i16(1);
  EXPECT_EQ(format_args(dest, stray.data(), &one, 1), 1);
  EXPECT_STREQ(dest, "a");
  const std::vector<char> tight = {'%', '-', '0', '9', '.', '\0'};
  EXPECT_EQ(format_args(dest, tight.data(), &one, 1), 0);
  EXPECT_STREQ(dest, "");
}

TEST(Format, MissingOrWrongArgumentGivesEmptyPaddedField) {
  check_table({
      {"[%d]", {}, "[]"},
      {"[%5d]", {}, "[     ]"},
      {"[%-3s]", {}, "[   ]"},
      {"[%c][%s][%x]", {}, "[][][]"},
      {"%d,%d,%d", {i16(1)}, "1,,"},
      {"[%d]", {"text"}, "[]"},
      {"[%4s]", {i16(5)}, "[    ]"},
      {"[%c]", {"t"}, "[]"},
      {"[%s]", {static_cast<const char*>(nullptr)}, "[]"},
      {"[%d]", {Arg()}, "[]"},
      // A wrong argument is still used up by its conversion.
      {"%d|%s", {"a", "b"}, "|b"},
      {"%s|%d", {i16(1), i16(2)}, "|2"},
  });
  // No argument array at all.
  char dest[kFormatCap + 1];
  EXPECT_EQ(format_args(dest, "<%3d>", nullptr, 2), 5);
  EXPECT_STREQ(dest, "<   >");
}

TEST(Format, ResultIsCappedAt300) {
  const std::string x298(298, 'x');
  const std::string x299(299, 'x');
  const std::string x295(295, 'x');
  const std::string text400(400, 's');
  check_table({
      // Cap reached inside a padded field, before and after the digits.
      {x298 + "%5d", {i16(42)}, x298 + "  "},
      {x298 + "%-5d", {i16(42)}, x298 + "42"},
      {x299 + "%-5d", {i16(42)}, x299 + "4"},
      {x298 + "%05d", {i16(-5)}, x298 + "00"},
      // Cap reached inside %s; later text and conversions are dropped.
      {x295 + "%sTAIL%d", {"abcdefghij", i16(7)}, x295 + "abcde"},
      {x298 + "%s%%", {"ab"}, x298 + "ab"},
      // Huge widths and precisions stay within the cap.
      {"%65535d", {i16(1)}, std::string(300, ' ')},
      {"%-65535d", {i16(1)}, std::string("1").append(299, ' ')},
      {"%065535s", {"a"}, std::string(300, '0')},
      {"%.65535s", {text400.c_str()}, std::string(300, 's')},
      // The field keeps 300 characters of the text, and the width counts
      // those, not the 400 asked for.
      {"%500.400s",
       {text400.c_str()},
       std::string(200, ' ') + std::string(100, 's')},
      // Widths are 16-bit numbers: 65539 wraps to 3.
      {"%65539d", {i16(1)}, "  1"},
      {"%.65540s", {"abcdef"}, "abcd"},
  });
}

TEST(Format, ExpansionOf350CharactersKeepsFirst300) {
  std::vector<std::string> parts;
  for (char c = 'a'; c < 'a' + 7; ++c)
    parts.push_back(std::string(49, c) + "!");
  std::string expected;
  std::vector<Arg> args;
  for (const std::string& part : parts) {
    expected += part;
    args.push_back(part.c_str());
  }
  ASSERT_EQ(expected.size(), 350u);
  uint16_t count = 0;
  EXPECT_EQ(format_of("%s%s%s%s%s%s%s", args, &count), expected.substr(0, 300));
  EXPECT_EQ(count, 300);
}

TEST(Format, VariadicFrontTagsEachType) {
  char dest[kFormatCap + 1];
  const char name[] = "CALLER";
  EXPECT_EQ(
      format_text(dest, "%u %ld %lu %ld %lu %c %s %s", static_cast<int16_t>(-1),
                  static_cast<int16_t>(-1), static_cast<uint16_t>(65535),
                  INT32_C(-70000), UINT32_C(3000000000), 'Z', "lit", name),
      44);
  EXPECT_STREQ(dest, "65535 -1 65535 -70000 852516352 Z lit CALLER");
  EXPECT_EQ(format_text(dest, "plain"), 5);
  EXPECT_STREQ(dest, "plain");
}

}  // namespace
}  // namespace pelk
