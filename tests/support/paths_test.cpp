/*
 * Checks how path text is taken apart when the platform's option character can vary. A slash or
 * backslash counts as a separator unless it is the current option character, and copying stops at
 * the first blank, tab, comma, plus or option character. The tests change option_char on the
 * memory platform between calls, and the next answer has to follow it.
 */
#include "support/paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "doubles/memory_platform.h"

namespace pelk::test {
namespace {

class PathsTest : public ::testing::Test {
 protected:
  void SetUp() override { memory_platform_init(mp); }
  Platform* platform() { return &mp.base; }

  MemoryPlatform mp;
};

TEST_F(PathsTest, SeparatorsFollowTheOptionCharacter) {
  struct Case {
    char option;
    const char* separators;  // of "\\", "/", ":", "-", "a"
  };
  const Case cases[] = {{0, "\\/"}, {'/', "\\"}, {'\\', "/"}, {'-', "\\/"}};
  for (const Case& c : cases) {
    mp.option_char = c.option;
    std::string found;
    for (char ch : std::string("\\/:-a"))
      if (is_path_separator(platform(), ch)) found += ch;
    EXPECT_EQ(found, c.separators) << "option " << int(c.option);
  }
}

TEST_F(PathsTest, OptionCharacterIsAskedAfreshEachTime) {
  mp.option_char = 0;
  EXPECT_FALSE(is_option_character(platform(), '/'));
  // An option character of 0 means that there is none, so a zero byte must not match it.
  EXPECT_FALSE(is_option_character(platform(), '\0'));
  mp.option_char = '/';
  EXPECT_TRUE(is_option_character(platform(), '/'));
  EXPECT_FALSE(is_path_separator(platform(), '/'));
  mp.option_char = '-';
  EXPECT_FALSE(is_option_character(platform(), '/'));
  EXPECT_TRUE(is_path_separator(platform(), '/'));
}

TEST_F(PathsTest, CopyToFirstDelimiter) {
  struct Case {
    char option;
    const char* text;
    uint16_t dest_size;
    const char* copied;
  };
  const Case cases[] = {
      {0, "PELK.BAT", 80, "PELK.BAT"},
      {0, "", 80, ""},
      {0, "RUN.BAT /B", 80, "RUN.BAT"},
      {0, "A\tB", 80, "A"},
      {0, "A,B", 80, "A"},
      {0, "A+B", 80, "A"},
      {0, " A", 80, ""},
      {0, "C:/DIR", 80, "C:/DIR"},
      {'/', "C:/DIR", 80, "C:"},
      {'-', "A-B/C", 80, "A"},
      {0, "ABCDEF", 4, "ABC"},
  };
  for (const Case& c : cases) {
    mp.option_char = c.option;
    // The fill of Z leaves no zero byte by chance, so the text ends only where the copy puts its
    // terminator. A size of 4 leaves room for three characters, so ABCDEF gives ABC.
    std::vector<char> dest(c.dest_size, 'Z');
    copy_to_first_delimiter(platform(), dest.data(), c.dest_size, c.text);
    EXPECT_EQ(std::string(dest.data()), c.copied) << c.text;
  }
}

}  // namespace
}  // namespace pelk::test
