// The in-memory platform that the other tests stand on.
#include "doubles/memory_platform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelk::test {
namespace {

// gtest builds a new fixture for each test, so files, handles and recorded output do not carry
// over. Calls hand the platform itself over as their first argument.
class MemoryPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override { memory_platform_init(mp); }
  Platform* p() { return &mp.base; }
  // Reads on from the handle's current position, at most 64 bytes at a time, until a read gives 0.
  // A refused read gives 0 as well, so an empty result does not tell an empty file from a bad
  // handle.
  std::string read_all(int16_t h) {
    char buf[64];
    std::string out;
    uint16_t n;
    while ((n = p()->read(p(), h, buf, sizeof buf)) > 0) out.append(buf, n);
    return out;
  }
  MemoryPlatform mp;
};

TEST_F(MemoryPlatformTest, NamesIgnoreCaseAndSeparatorKind) {
  add_file(mp, "Sub\\Dir.bbs", "xyz");
  EXPECT_TRUE(has_file(mp, "SUB/DIR.BBS"));
  EXPECT_EQ(file_bytes(mp, "sub\\dir.BBS"), "xyz");
  const int16_t h = p()->open(p(), "SUB/dir.bbs", kAccessRead);
  EXPECT_EQ(h, 5);
  EXPECT_EQ(read_all(h), "xyz");
}

TEST_F(MemoryPlatformTest, AttributesTellDirectoriesFilesAndMissingNames) {
  add_directory(mp, "c:\\msg");
  add_file(mp, "FILE.TXT", "");
  struct Case {
    const char* name;
    // 0x10 stands for a directory, 0 for a plain file and -1 for no such name. A trailing
    // separator is accepted after a directory but not after a file, and the root of C: exists
    // without being added.
    int16_t attributes;
  } cases[] = {{"C:\\MSG", 0x10}, {"c:/msg/", 0x10},  {"FILE.TXT", 0},
               {"MISSING", -1},   {"C:\\MSG\\X", -1}, {"C:\\", 0x10},
               {"file.txt\\", -1}};
  for (const Case& c : cases)
    EXPECT_EQ(p()->attributes(p(), c.name), c.attributes) << c.name;
}

TEST_F(MemoryPlatformTest, DirectoriesCannotBeOpenedOrCreated) {
  add_directory(mp, "SUB");
  EXPECT_EQ(p()->open(p(), "sub", kAccessRead), -1);
  EXPECT_EQ(p()->create(p(), "SUB"), -1);
  EXPECT_TRUE(has_directory(mp, "SUB"));
  EXPECT_FALSE(has_file(mp, "SUB"));
}

TEST_F(MemoryPlatformTest, MakeDirectoryNeedsParentAndAFreeName) {
  add_file(mp, "TAKEN", "");
  EXPECT_EQ(p()->make_directory(p(), "NEW"), 0);
  EXPECT_EQ(p()->make_directory(p(), "new"), -1);
  EXPECT_EQ(p()->make_directory(p(), "taken"), -1);
  EXPECT_EQ(p()->make_directory(p(), "NOPE\\CHILD"), -1);
  EXPECT_EQ(p()->make_directory(p(), "NEW\\CHILD"), 0);
  EXPECT_EQ(p()->attributes(p(), "new\\child"), 0x10);
}

TEST_F(MemoryPlatformTest, CreateNeedsParentDirectoryAndEmptiesExisting) {
  add_file(mp, "OLD.TXT", "old bytes");
  EXPECT_EQ(p()->create(p(), "NOPE\\A.TXT"), -1);
  EXPECT_EQ(p()->open(p(), "NOPE\\A.TXT", kAccessRead), -1);
  const int16_t h = p()->create(p(), "old.txt");
  ASSERT_GE(h, 5);
  EXPECT_EQ(file_bytes(mp, "OLD.TXT"), "");
  EXPECT_EQ(p()->write(p(), h, "ab", 2), 2);
  // The write left the file pointer at 2, so without this seek read_all would find nothing left to
  // read.
  EXPECT_EQ(p()->seek(p(), h, 0), 0);
  EXPECT_EQ(read_all(h), "ab");  // created files are read and write
}

// As on the hosts, a file open for reading only is never emptied; one open
// for reading and writing may be.
TEST_F(MemoryPlatformTest, CreateRefusesAFileOpenForReadingOnly) {
  add_file(mp, "IN.BBS", "v11");
  const int16_t reading = p()->open(p(), "in.bbs", kAccessRead);
  ASSERT_GE(reading, 5);
  EXPECT_EQ(p()->create(p(), "IN.BBS"), -1);
  EXPECT_EQ(file_bytes(mp, "IN.BBS"), "v11");
  EXPECT_EQ(p()->close(p(), reading), 1);
  const int16_t both = p()->open(p(), "in.bbs", kAccessReadWrite);
  const int16_t made = p()->create(p(), "IN.BBS");
  EXPECT_GE(made, 5);
  EXPECT_EQ(file_bytes(mp, "IN.BBS"), "");
  p()->close(p(), both);
  p()->close(p(), made);
}

TEST_F(MemoryPlatformTest, AccessCodesAreHonoured) {
  add_file(mp, "F", "abc");
  char c;
  const int16_t r = p()->open(p(), "F", kAccessRead);
  const int16_t w = p()->open(p(), "F", kAccessWrite);
  // A transfer that the access code forbids moves 0 bytes rather than giving -1. The file pointer
  // stays put too, so the later write lands on the first byte and abc becomes xbc.
  EXPECT_EQ(p()->write(p(), r, "x", 1), 0);
  EXPECT_EQ(p()->read(p(), w, &c, 1), 0);
  EXPECT_EQ(p()->write(p(), w, "x", 1), 1);
  EXPECT_EQ(p()->open(p(), "F", 3), -1);
  EXPECT_EQ(file_bytes(mp, "F"), "xbc");
}

TEST_F(MemoryPlatformTest, HandlesHaveTheirOwnFilePointersAndAreReused) {
  add_file(mp, "F", "0123456789");
  const int16_t a = p()->open(p(), "F", kAccessRead);
  const int16_t b = p()->open(p(), "F", kAccessReadWrite);
  EXPECT_EQ(a, 5);
  EXPECT_EQ(b, 6);
  char buf[4];
  EXPECT_EQ(p()->read(p(), a, buf, 4), 4);
  EXPECT_EQ(p()->read(p(), b, buf, 2), 2);
  EXPECT_EQ(std::string(buf, 2), "01");
  EXPECT_EQ(p()->seek(p(), b, 12), 12);  // beyond the end: the gap is zeros
  EXPECT_EQ(p()->write(p(), b, "Z", 1), 1);
  // Ten digits, two zero bytes at offsets 10 and 11, then Z at 12. The length 13 is spelled out
  // because the literal holds zero bytes that would otherwise end the string early.
  EXPECT_EQ(file_bytes(mp, "F"), std::string("0123456789\0\0Z", 13));
  EXPECT_EQ(p()->close(p(), a), 1);
  EXPECT_EQ(p()->close(p(), a), 0);
  EXPECT_EQ(p()->read(p(), a, buf, 1), 0);
  EXPECT_EQ(p()->seek(p(), a, 0), -1);
  // Handle 5 was freed above while 6 is still open, so 5 is given out again.
  EXPECT_EQ(p()->open(p(), "F", kAccessRead), 5);
  EXPECT_EQ(open_handle_count(mp), 2);
}

TEST_F(MemoryPlatformTest, DiskCapacityShortensWritesThatGrowFiles) {
  add_file(mp, "A", std::string(10, 'a'));
  mp.disk_capacity = 16;
  const int16_t h = p()->open(p(), "A", kAccessReadWrite);
  EXPECT_EQ(p()->write(p(), h, "0123", 4), 4);  // overwrites: no room needed
  p()->seek(p(), h, 10);
  // Ten of the 16 bytes are in use, so this write at the end of the file stores 6 of its 10 bytes
  // and fills the disk; the next one stores none.
  EXPECT_EQ(p()->write(p(), h, "0123456789", 10), 6);
  EXPECT_EQ(p()->write(p(), h, "x", 1), 0);
  EXPECT_EQ(disk_used(mp), 16);
}

TEST_F(MemoryPlatformTest, ConsoleKeepsTranscriptChannelsAndErrors) {
  // The 0xFF key must come back as 255 and not sign-extended to -1, which is the answer once the
  // keys have run out.
  mp.keys = "y\xff";
  mp.option_char = '-';
  p()->console_out(p(), 'A', false);
  p()->console_out(p(), 'B', true);
  p()->error_out(p(), "oops");
  EXPECT_EQ(p()->key_in(p()), 'y');
  EXPECT_EQ(p()->key_in(p()), 255);
  EXPECT_EQ(p()->key_in(p()), -1);
  EXPECT_EQ(mp.transcript, "AB");
  EXPECT_EQ(mp.channels, "ds");
  EXPECT_EQ(mp.errors, "oops");
  EXPECT_EQ(p()->option_character(p()), '-');
}

TEST_F(MemoryPlatformTest, RunUntilExitGivesTheExitCode) {
  bool after_exit = false;
  EXPECT_EQ(run_until_exit(mp,
                           [&] {
                             // exit must not return to its caller: control goes straight back to
                             // run_until_exit, which gives the code. A body that ends without
                             // calling exit gives -1.
                             p()->exit(p(), 1);
                             after_exit = true;
                           }),
            1);
  EXPECT_FALSE(after_exit);
  EXPECT_EQ(mp.exit_code, 1);
  EXPECT_EQ(run_until_exit(mp, [] {}), -1);
}

TEST(MemoryPlatformDeathTest, ExitOutsideRunUntilExitAborts) {
  MemoryPlatform mp;
  memory_platform_init(mp);
  // EXPECT_DEATH runs the call in a child process and matches the text against its error output,
  // so the abort does not end the test run.
  EXPECT_DEATH(mp.base.exit(&mp.base, 3), "outside run_until_exit");
}

}  // namespace
}  // namespace pelk::test
