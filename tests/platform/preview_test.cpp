// The preview platform over the in-memory one: what the run writes is read
// back from memory, the parent is never written, and what it cannot keep it
// says.
#include "platform/preview.h"

#include <gtest/gtest.h>

#include <string>

#include "doubles/memory_platform.h"
#include "test_helpers.h"

namespace pelk::test {
namespace {

const char* const kHeld[] = {"A.INI", "B.INI"};

class PreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    memory_platform_init(mp);
    add_directory(mp, "OUT");
    add_file(mp, "OUT\\A.INI", "0123456789");
    add_file(mp, "IN.TXT", "input");
    before = mp.nodes;
    preview_init(preview, &mp.base, kHeld, 2, nullptr);
  }

  Platform* p() { return &preview.base; }

  std::string read_all(const char* name) {
    const int16_t h = p()->open(p(), name, kAccessRead);
    EXPECT_GE(h, 0) << name;
    std::string bytes;
    char chunk[7];
    for (uint16_t got; (got = p()->read(p(), h, chunk, sizeof chunk)) > 0;)
      bytes.append(chunk, got);
    p()->close(p(), h);
    return bytes;
  }

  void write(int16_t h, const std::string& bytes) {
    EXPECT_EQ(
        p()->write(p(), h, bytes.data(), static_cast<uint16_t>(bytes.size())),
        bytes.size());
  }

  void expect_parent_untouched() {
    EXPECT_EQ(mp.nodes.size(), before.size());
    for (const auto& [key, node] : before) {
      EXPECT_EQ(mp.nodes[key].bytes, node.bytes) << key;
      EXPECT_EQ(mp.nodes[key].directory, node.directory) << key;
    }
    EXPECT_EQ(open_handle_count(mp), 0);
  }

  MemoryPlatform mp;
  Preview preview;
  std::map<std::string, MemoryNode> before;
};

TEST_F(PreviewTest, AnExistingFileIsReadFromDiskAndChangedInMemory) {
  const int16_t h = p()->open(p(), "out/a.ini", kAccessReadWrite);
  ASSERT_GE(h, 0);
  char four[4];
  ASSERT_EQ(p()->read(p(), h, four, 4), 4);
  EXPECT_EQ(std::string(four, 4), "0123");
  // A write inside the disk's bytes, then one past the end.
  ASSERT_EQ(p()->seek(p(), h, 2), 2);
  write(h, "XY");
  ASSERT_EQ(p()->seek(p(), h, 12), 12);
  write(h, "Z");
  EXPECT_EQ(p()->close(p(), h), 1);
  EXPECT_EQ(read_all("OUT\\A.INI"), std::string("01XY456789\0\0Z", 13));
  ASSERT_EQ(preview.item_count, 1);
  EXPECT_EQ(preview.items[0].replaced, 10);
  EXPECT_EQ(preview.items[0].size, 13u);
  expect_parent_untouched();
}

TEST_F(PreviewTest, MadeFilesGrowSideBySideAndReadBack) {
  ASSERT_EQ(p()->make_directory(p(), "NEW"), 0);
  EXPECT_EQ(p()->attributes(p(), "NEW\\"), kAttributeDirectory);
  const int16_t a = p()->create(p(), "NEW\\A.INI");
  const int16_t b = p()->create(p(), "OUT\\B.INI");
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  std::string want_a, want_b;
  for (int i = 0; i < 40; ++i) {
    const std::string line_a =
        std::string("a").append(std::to_string(i)) + repeat("-", i) + "\n";
    const std::string line_b =
        std::string("b").append(std::to_string(i * 7)) + "\n";
    write(a, line_a);
    write(b, line_b);
    want_a += line_a;
    want_b += line_b;
  }
  p()->close(p(), a);
  p()->close(p(), b);
  EXPECT_EQ(read_all("new/a.ini"), want_a);
  EXPECT_EQ(read_all("OUT\\B.INI"), want_b);
  // Made again: emptied, the other file's bytes kept.
  const int16_t again = p()->create(p(), "NEW\\A.INI");
  write(again, "short");
  p()->close(p(), again);
  EXPECT_EQ(read_all("NEW\\A.INI"), "short");
  EXPECT_EQ(read_all("OUT\\B.INI"), want_b);

  EXPECT_EQ(p()->same_file(p(), "NEW\\A.INI", "new/a.ini"), 1);
  EXPECT_EQ(p()->same_file(p(), "NEW\\A.INI", "IN.TXT"), 0);
  EXPECT_EQ(p()->open(p(), "NEW\\OTHER", kAccessRead), -1);
  EXPECT_EQ(p()->attributes(p(), "NEW\\OTHER"), -1);
  EXPECT_EQ(p()->lock_output_directory(p(), "NEW\\"), 0);
  EXPECT_EQ(preview.item_count, 3);
  EXPECT_TRUE(preview.items[0].directory);
  EXPECT_EQ(preview.items[1].replaced, -1);
  expect_parent_untouched();
}

TEST_F(PreviewTest, WhatIsNotKeptIsCountedAndSaidWhenReadBack) {
  const int16_t h = p()->create(p(), "OUT\\BIG.LOG");
  ASSERT_GE(h, 0);
  const std::string chunk(10240, 'x');
  for (int i = 0; i < 100; ++i) write(h, chunk);
  p()->close(p(), h);
  EXPECT_EQ(preview.items[0].size, 1024000u);
  EXPECT_EQ(preview.held_used, 0);
  EXPECT_EQ(p()->open(p(), "OUT\\BIG.LOG", kAccessRead), -1);
  EXPECT_EQ(p()->open(p(), "out/big.log", kAccessReadWrite), -1);
  EXPECT_EQ(count_of(mp.errors,
                     "Pelk: OUT\\BIG.LOG was not kept by the dry run; a run "
                     "would read it back here\r\n"),
            1)
      << mp.errors;

  // A held file that outgrows the room is let go with a report.
  const int16_t held = p()->create(p(), "B.INI");
  for (int i = 0; i < 2; ++i) write(held, chunk);
  p()->close(p(), held);
  EXPECT_NE(mp.errors.find("Pelk: B.INI is larger than the dry run keeps"),
            std::string::npos)
      << mp.errors;
  EXPECT_EQ(p()->open(p(), "B.INI", kAccessRead), -1);
  expect_parent_untouched();
}

TEST_F(PreviewTest, RefusesWhatTheParentWouldNotWrite) {
  // A directory at the name, a missing directory, a missing file to append.
  EXPECT_EQ(p()->create(p(), "OUT"), -1);
  EXPECT_EQ(p()->create(p(), "NOWHERE\\X"), -1);
  EXPECT_EQ(p()->open(p(), "OUT\\MISSING.INI", kAccessReadWrite), -1);
  EXPECT_EQ(p()->make_directory(p(), "OUT"), -1);
  EXPECT_EQ(p()->make_directory(p(), "NOWHERE\\SUB"), -1);
  EXPECT_EQ(preview.item_count, 0);
  EXPECT_EQ(read_all("IN.TXT"), "input");
  expect_parent_untouched();
}

}  // namespace
}  // namespace pelk::test
