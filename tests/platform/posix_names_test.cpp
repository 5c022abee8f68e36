// The index of a directory's names that lookups ignoring case search, on
// real directories: the first match in byte order, a directory that changes
// between lookups, a very large one, and the memory its index holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "platform/posix_files.h"
#include "test_helpers.h"

namespace pelk {
namespace {

namespace fs = std::filesystem;

class PosixNames : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pelk-names-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    posix::forget_listings();
  }
  void TearDown() override {
    posix::forget_listings();
    std::error_code error;
    fs::remove_all(root, error);
  }

  void touch(const std::string& name) {
    ASSERT_TRUE(test::write_file(root + "/" + name, "")) << name;
  }

  // The spelling found for name in the scratch directory, or "<none>".
  std::string find(const std::string& name) {
    char found[NAME_MAX + 1];
    const std::string dir = root + "/";
    if (!posix::find_ignoring_case(dir.c_str(), name.c_str(), name.size(),
                                   found))
      return "<none>";
    return found;
  }

  // The directory's times set apart from any the clock gave: a change the
  // file system's coarse clock might not show.
  void mark_changed(long seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, root.c_str(), times, 0), 0);
  }

  std::string root;
};

TEST_F(PosixNames, FirstMatchInByteOrderFromTheListingAndFromItsIndex) {
  for (const char* name :
       {"readme.TXT", "ReadMe.txt", "README.txt", "b", "Only.Lower",
        "x-long-name-of-more-than-forty-characters.txt"})
    touch(name);
  struct Case {
    const char* name;
    const char* found;
  } cases[] = {
      {"readme.txt", "README.txt"},  // "RE" < "Re" < "re"
      {"README.TXT", "README.txt"},
      {"B", "b"},
      {"only.lower", "Only.Lower"},
      {"X-LONG-NAME-OF-MORE-THAN-FORTY-CHARACTERS.txt",
       "x-long-name-of-more-than-forty-characters.txt"},
      {"readme.tx", "<none>"},
      {"missing", "<none>"},
  };
  // The first round reads the listing, the second searches what was kept.
  for (int round = 0; round < 2; ++round)
    for (const Case& c : cases)
      EXPECT_EQ(find(c.name), c.found) << c.name << ", round " << round;
  uint32_t entries = 0;
  size_t bytes = 0;
  ASSERT_TRUE(posix::kept_listing_size((root + "/").c_str(), entries, bytes));
  EXPECT_EQ(entries, 7u);  // "." and "..", not the long name
}

TEST_F(PosixNames, ADirectoryChangedBetweenLookupsIsReadAgain) {
  touch("Zeta.txt");
  EXPECT_EQ(find("zeta.TXT"), "Zeta.txt");
  EXPECT_EQ(find("alpha.txt"), "<none>");

  // Changed by another process: an earlier spelling, a new name, one gone.
  touch("ZETA.txt");
  touch("Alpha.txt");
  mark_changed(1000000000);
  EXPECT_EQ(find("zeta.TXT"), "ZETA.txt");
  EXPECT_EQ(find("alpha.txt"), "Alpha.txt");
  ASSERT_EQ(unlink((root + "/Alpha.txt").c_str()), 0);
  mark_changed(1000000001);
  EXPECT_EQ(find("alpha.txt"), "<none>");

  // Made by the program right after the lookup that missed it: found at
  // once, also when the clock left the directory's times as they were.
  Platform* p = host_platform();
  const std::string made = root + "/Made.Dir";
  EXPECT_EQ(find("made.dir"), "<none>");
  EXPECT_EQ(p->make_directory(p, made.c_str()), 0);
  EXPECT_EQ(find("MADE.dir"), "Made.Dir");
  EXPECT_EQ(find("zeta.TXT"), "ZETA.txt");

  // A lookup that missed a name vouches for nothing once others were made
  // meanwhile: the program's create of the name, now there, is no reason to
  // take the directory's new times.
  EXPECT_EQ(find("x.txt"), "<none>");
  touch("x.txt");
  touch("Other.Txt");
  const int16_t opened = p->create(p, (root + "/x.txt").c_str());
  ASSERT_GE(opened, 0);
  EXPECT_EQ(p->close(p, opened), 1);
  EXPECT_EQ(find("other.txt"), "Other.Txt");
}

TEST_F(PosixNames, AVeryLargeDirectoryIsIndexedWithinItsMemoryBound) {
  // Names of the longest length indexed, the worst case for memory.
  constexpr int kCount = 30000;
  auto name = [](int i) {
    std::string n = "Upload-" + std::to_string(100000 + i) + "-";
    n.resize(40, 'q');
    return n;
  };
  for (int i = 0; i < kCount; ++i) touch(name(i));
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(c | 0x20);
    return s;
  };
  for (int i : {0, 1, kCount / 2, kCount - 1})
    EXPECT_EQ(find(lower(name(i))), name(i)) << i;
  EXPECT_EQ(find(lower(name(kCount))), "<none>");
  uint32_t entries = 0;
  size_t bytes = 0;
  ASSERT_TRUE(posix::kept_listing_size((root + "/").c_str(), entries, bytes));
  EXPECT_EQ(entries, static_cast<uint32_t>(kCount + 2));
  EXPECT_LE(bytes, 64u * entries);
  for (int i = 0; i < kCount; i += 997)
    EXPECT_EQ(find(lower(name(i))), name(i)) << i;
}

}  // namespace
}  // namespace pelk
