// The buffered file layer, watched through the recording platform: which
// platform calls each transfer causes, and what reaches the disk.
#include "support/file_layer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "doubles/fault_injector.h"
#include "doubles/memory_platform.h"
#include "doubles/recorder.h"

namespace pelk {
namespace {

using test::add_directory;
using test::add_file;
using test::close_call;
using test::create_call;
using test::file_bytes;
using test::MemoryPlatform;
using test::open_call;
using test::read_call;
using test::seek_call;
using test::write_call;
using Calls = test::CallRecords;

// Puts a file layer with eight slots over the recorder, the fault injector and the in-memory
// platform. The recorder sits above the injector, so failed calls are recorded too, with the
// result the layer saw. Two kinds of handle numbers meet in the tests: the layer gives 0 to 7 for
// buffered slots and 8 to 23 for raw handles, while the platform numbers its own from 5.
class FileLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::memory_platform_init(mp);
    test::fault_injector_init(faults, &mp.base);
    test::recorder_init(rec, &faults.base);
    file_layer_init(layer, &rec.base);
    pool_init(pool, storage, sizeof storage);
    ASSERT_NE(file_setup(layer, pool, 8), 0);
  }

  // Calls made since the last look.
  Calls new_calls() {
    // seen marks how many calls were already handed out, so each check covers just the steps since
    // the last one. Calling this and ignoring the result discards the calls so far.
    Calls recent(rec.calls.begin() + seen, rec.calls.end());
    seen = rec.calls.size();
    return recent;
  }

  // Adds an empty file first when the name is unknown, so that a failed open points to the layer
  // and not to a missing file.
  int16_t open_fresh(const char* name, uint16_t mode = kAccessRead) {
    if (!test::has_file(mp, name)) add_file(mp, name, "");
    return file_open(layer, name, mode);
  }

  MemoryPlatform mp;
  test::FaultInjector faults;
  test::Recorder rec;
  FileLayer layer;
  MemoryPool pool;
  alignas(16) uint8_t storage[8 * sizeof(FileSlot) + 64];
  size_t seen = 0;
};

TEST_F(FileLayerTest, SlotsFirstThenRawHandlesThenNothing) {
  for (int16_t expected = 0; expected < 24; ++expected) {
    std::string name = "F";
    name += std::to_string(expected);
    EXPECT_EQ(open_fresh(name.c_str()), expected) << name;
  }
  new_calls();
  add_file(mp, "LAST", "");
  // With all 24 entries in use the layer refuses before it asks the platform, so no file is
  // created for which there is no handle to give.
  EXPECT_EQ(file_open(layer, "LAST", kAccessRead), -1);
  EXPECT_EQ(file_create(layer, "NEW", kAccessReadWrite), -1);
  EXPECT_EQ(new_calls(), Calls{});
  // Freeing a raw entry makes it the next one handed out.
  EXPECT_EQ(file_close(layer, 12), 1);
  EXPECT_EQ(file_open(layer, "LAST", kAccessRead), 12);
}

TEST_F(FileLayerTest, RawBitTakesARawHandleWhileSlotsAreFree) {
  add_file(mp, "F", "0123456789");
  // Slot 0 is free, but the raw bit leads to the first entry after the eight slots. The platform
  // sees plain mode 2, without that bit.
  EXPECT_EQ(file_open(layer, "F", kModeRawHandle | kAccessReadWrite), 8);
  EXPECT_EQ(file_create(layer, "G", kModeRawHandle | kAccessReadWrite), 9);
  EXPECT_EQ(file_open(layer, "F", kAccessRead), 0);
  // The raw path hands requests to the platform unchanged.
  char buf[16];
  EXPECT_EQ(file_read(layer, 8, buf, 4), 4);
  EXPECT_EQ(file_write(layer, 9, "ab", 2), 2);
  EXPECT_EQ(file_close(layer, 8), 1);
  EXPECT_EQ(new_calls(), (Calls{open_call("F", 2, 5), create_call("G", 6),
                                open_call("F", 0, 7), read_call(5, 4, 4),
                                write_call(6, 2, 2), close_call(5, 1)}));
  EXPECT_EQ(file_bytes(mp, "G"), "ab");
}

TEST_F(FileLayerTest, FailedOpenLeavesItsSlotOrRawEntryFree) {
  add_file(mp, "F", "x");
  EXPECT_EQ(file_open(layer, "MISSING", kAccessRead), -1);
  EXPECT_EQ(file_open(layer, "F", kAccessRead), 0);
  EXPECT_EQ(file_open(layer, "MISSING", kModeRawHandle), -1);
  EXPECT_EQ(file_open(layer, "F", kModeRawHandle), 8);
  // Slot 0 is held by F. The failed create must give slot 1 back, so that the next one gets 1 and
  // not 2.
  test::fail_next_call(faults);
  EXPECT_EQ(file_create(layer, "NEW", kAccessReadWrite), -1);
  EXPECT_EQ(file_create(layer, "NEW", kAccessReadWrite), 1);
}

TEST_F(FileLayerTest, NoSetUpOrTooSmallPoolRefusesEveryOpen) {
  FileLayer bare;
  file_layer_init(bare, &rec.base);
  MemoryPool small;
  // Room for one slot where eight are asked for: file_setup takes all or nothing, so small.used
  // stays 0.
  uint8_t room[sizeof(FileSlot)];
  pool_init(small, room, sizeof room);
  EXPECT_EQ(file_setup(bare, small, 8), 0);
  EXPECT_EQ(small.used, 0u);
  add_file(mp, "F", "x");
  EXPECT_EQ(file_open(bare, "F", kAccessRead), -1);
  // Raw handles need the set-up as well, even though their transfers skip the slot buffers.
  EXPECT_EQ(file_open(bare, "F", kModeRawHandle), -1);
  EXPECT_EQ(file_create(bare, "G", kAccessReadWrite), -1);
  char c;
  for (int16_t h = -1; h < 17; ++h) {
    EXPECT_EQ(file_read(bare, h, &c, 1), 0);
    EXPECT_EQ(file_close(bare, h), 0);
  }
  EXPECT_EQ(new_calls(), Calls{});
}

TEST_F(FileLayerTest, InvalidHandlesDoNothing) {
  add_file(mp, "F", "abc");
  const int16_t closed = file_open(layer, "F", kAccessRead);
  const int16_t closed_raw = file_open(layer, "F", kModeRawHandle);
  EXPECT_EQ(file_close(layer, closed), 1);
  EXPECT_EQ(file_close(layer, closed_raw), 1);
  new_calls();
  char buf[600] = {};
  // Covers the closed slot 0, the closed raw entry 8, the unused slot 5, and numbers outside 0 to
  // 23.
  for (int16_t h : {int16_t{-1}, closed, closed_raw, int16_t{5}, int16_t{24},
                    int16_t{-2}, int16_t{32767}}) {
    EXPECT_EQ(file_read(layer, h, buf, 10), 0) << h;
    // On an open slot 10 bytes would go through the buffer and 600 straight to the platform; both
    // ways have to check the handle first.
    EXPECT_EQ(file_read(layer, h, buf, 600), 0) << h;
    EXPECT_EQ(file_write(layer, h, buf, 10), 0) << h;
    EXPECT_EQ(file_write(layer, h, buf, 600), 0) << h;
    EXPECT_EQ(file_close(layer, h), 0) << h;
    EXPECT_EQ(read_line(layer, h, buf, 80), 0) << h;
    EXPECT_EQ(write_text(layer, h, "7\r\n"), 0) << h;
  }
  EXPECT_EQ(new_calls(), Calls{});
  EXPECT_EQ(file_bytes(mp, "F"), "abc");
}

TEST_F(FileLayerTest, RecordReadsRefillFromTheLogicalPosition) {
  std::string bytes;
  for (int i = 0; i < 400; ++i) bytes += static_cast<char>('A' + i % 23);
  add_file(mp, "USER.BBS", bytes);
  const int16_t h = file_open(layer, "USER.BBS", kAccessRead);
  char record[180];
  std::string got;
  new_calls();
  std::vector<uint16_t> counts;
  std::vector<Calls> calls_per_read;
  for (int i = 0; i < 4; ++i) {
    const uint16_t n = file_read(layer, h, record, sizeof record);
    counts.push_back(n);
    got.append(record, n);
    calls_per_read.push_back(new_calls());
  }
  EXPECT_EQ(counts, (std::vector<uint16_t>{180, 180, 40, 0}));
  EXPECT_EQ(got, bytes);
  // The first fill brings all 400 bytes and serves two records. Of the third, 40 bytes remain in
  // the buffer, but the layer does not hand those out: it moves back to 360 and reads again. The
  // fourth needs no move, as the platform already stands at 400.
  EXPECT_EQ(calls_per_read,
            (std::vector<Calls>{{read_call(5, 512, 400)},
                                {},
                                {seek_call(5, 360, 360), read_call(5, 512, 40)},
                                {read_call(5, 512, 0)}}));
}

// Records read in view, left where the buffer holds them, are the bytes
// and the platform calls of file_read, the short last one included; a raw
// handle and a transfer of a buffer's size or more are read into dest.
TEST_F(FileLayerTest, ViewedRecordsMatchReadsAndTheirCalls) {
  // The two files are open at the same time under different platform handles, so the handle is
  // blanked before the calls are compared.
  auto without_handles = [](Calls calls) {
    for (auto& call : calls) call.handle = 0;
    return calls;
  };
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes += static_cast<char>('a' + i % 26);
  add_file(mp, "USER.BBS", bytes);
  add_file(mp, "COPY.BBS", bytes);
  const int16_t viewed = file_open(layer, "USER.BBS", kAccessRead);
  const int16_t read = file_open(layer, "COPY.BBS", kAccessRead);
  std::string by_view, by_read;
  std::vector<Calls> view_calls, read_calls;
  uint8_t record[180];
  uint8_t dest[180];
  int in_buffer = 0;
  for (int i = 0; i < 6; ++i) {
    new_calls();
    const uint8_t* p = file_read_view(layer, viewed, dest, sizeof record);
    if (p != nullptr) {
      by_view.append(reinterpret_cast<const char*>(p), sizeof record);
      in_buffer += p != dest;
    }
    view_calls.push_back(without_handles(new_calls()));
    const uint16_t got = file_read(layer, read, record, sizeof record);
    if (got == sizeof record)
      by_read.append(reinterpret_cast<const char*>(record), got);
    read_calls.push_back(without_handles(new_calls()));
  }
  EXPECT_EQ(by_view, bytes.substr(0, 900));
  EXPECT_EQ(by_read, by_view);
  EXPECT_EQ(view_calls, read_calls);
  // Five whole records make 900 of the 1000 bytes, all seen in the buffer. The sixth finds only
  // 100, so the view gives nullptr where file_read gives the short count.
  EXPECT_EQ(in_buffer, 5);
  // The short sixth view has used up those 100 bytes, as a short read would.
  EXPECT_EQ(file_read_view(layer, viewed, dest, 1), nullptr);  // at the end
  EXPECT_EQ(file_read_view(layer, -1, dest, 1), nullptr);

  std::vector<uint8_t> large(kSlotBufferSize);
  const int16_t again = file_open(layer, "COPY.BBS", kAccessRead);
  EXPECT_EQ(file_read_view(layer, again, large.data(), kSlotBufferSize),
            large.data());
  EXPECT_EQ(std::string(large.begin(), large.end()),
            bytes.substr(0, kSlotBufferSize));
  const int16_t raw =
      file_open(layer, "USER.BBS", kAccessRead | kModeRawHandle);
  EXPECT_EQ(file_read_view(layer, raw, dest, sizeof dest), dest);
  EXPECT_EQ(std::memcmp(dest, bytes.data(), sizeof dest), 0);
}

// Records put into the room file_write_view gives land where file_write
// puts them, with the same platform calls, a write out that fails included
// (nullptr, as file_write gives 0); a raw handle gets the spare back.
TEST_F(FileLayerTest, ViewedWritesMatchWritesAndTheirCalls) {
  auto without_handles = [](Calls calls) {
    for (auto& call : calls) call.handle = 0;
    return calls;
  };
  auto record = [](int i) {
    return std::string(222, static_cast<char>('a' + i));
  };
  const int16_t viewed = file_create(layer, "VIEWED", kAccessReadWrite);
  const int16_t written = file_create(layer, "WRITTEN", kAccessReadWrite);
  std::vector<Calls> view_calls, write_calls;
  uint8_t spare[222];
  // Two records of 222 fill 444 of the 512 bytes, so records 2 and 4 need the buffer written out
  // first. The write out for record 4 fails and the record is refused; record 5 tries it again and
  // succeeds, and record 6 joins it in the buffer until the close.
  for (int i = 0; i < 7; ++i) {
    const bool failing = i == 4;  // the third write out
    new_calls();
    if (failing) test::fail_next_call(faults);
    uint8_t* room = file_write_view(layer, viewed, spare, 222);
    EXPECT_NE(room, spare);
    EXPECT_EQ(room == nullptr, failing);
    if (room != nullptr) std::memcpy(room, record(i).data(), 222);
    view_calls.push_back(without_handles(new_calls()));
    // Armed a second time because the first fault was spent on the viewed file.
    if (failing) test::fail_next_call(faults);
    EXPECT_EQ(file_write(layer, written, record(i).data(), 222),
              failing ? 0 : 222);
    write_calls.push_back(without_handles(new_calls()));
  }
  EXPECT_EQ(file_close(layer, viewed), 1);
  EXPECT_EQ(file_close(layer, written), 1);
  EXPECT_EQ(file_bytes(mp, "VIEWED"), file_bytes(mp, "WRITTEN"));
  // Record 4 is missing from both files, since it was refused; the two records buffered before it
  // are not lost.
  EXPECT_EQ(file_bytes(mp, "VIEWED").size(), 6u * 222);
  EXPECT_EQ(view_calls, write_calls);

  const int16_t raw =
      file_create(layer, "RAW", kAccessReadWrite | kModeRawHandle);
  // Getting the spare back means nothing has been written yet: the caller must pass it to
  // file_write, which this test does not do, so RAW stays empty.
  EXPECT_EQ(file_write_view(layer, raw, spare, 222), spare);
  // An invalid handle also gives the spare, so the failure shows only in the file_write that
  // follows.
  EXPECT_EQ(file_write_view(layer, -1, spare, 222), spare);
  EXPECT_EQ(file_close(layer, raw), 1);
  EXPECT_EQ(file_bytes(mp, "RAW"), "");
}

// Views of every size up to a buffer's, on one read-write handle, mixed
// with plain reads and writes: the same bytes, results and platform calls
// as file_read and file_write on a twin, where a view fills the buffer to
// its last byte, where it is one byte too many (171: 3 x 171 = 513), and
// after a close.
TEST_F(FileLayerTest, ViewsAtTheBufferEdgesMatchPlainTransfers) {
  auto without_handles = [](Calls calls) {
    for (auto& call : calls) call.handle = 0;
    return calls;
  };
  std::string bytes;
  for (int i = 0; i < 3000; ++i) bytes += static_cast<char>(i * 7 % 251);
  const uint16_t sizes[] = {1, 128, 171, 180, 256, 511, 512, 513};
  for (const uint16_t size : sizes) {
    SCOPED_TRACE(size);
    add_file(mp, "VIEW", bytes);
    add_file(mp, "PLAIN", bytes);
    const int16_t viewed = file_open(layer, "VIEW", kAccessReadWrite);
    const int16_t plain = file_open(layer, "PLAIN", kAccessReadWrite);
    std::vector<uint8_t> dest(size), room_bytes(size), read_bytes(size);
    for (int step = 0; step < 12; ++step) {
      // Two reads, then a write, four times over: at small sizes the write changes a buffer filled
      // by reading, and the next read has to go on from it. From 511 up, the later reads start
      // past the 3000 original bytes and must fail alike on both files.
      const bool writing = step % 3 == 2;
      new_calls();
      bool view_ok;
      if (writing) {
        // room_bytes holds what both files are to receive on a write step, and what the view
        // showed on a read step.
        for (uint16_t i = 0; i < size; ++i)
          room_bytes[i] = static_cast<uint8_t>(step + i);
        uint8_t* room = file_write_view(layer, viewed, dest.data(), size);
        view_ok = room != nullptr;
        // The buffer was not used, so the caller still has to write, and that write gives the
        // result.
        if (room == dest.data())
          view_ok = file_write(layer, viewed, room_bytes.data(), size) == size;
        else if (room != nullptr)
          std::memcpy(room, room_bytes.data(), size);
      } else {
        const uint8_t* got = file_read_view(layer, viewed, dest.data(), size);
        view_ok = got != nullptr;
        if (got != nullptr) room_bytes.assign(got, got + size);
      }
      const Calls view_calls = without_handles(new_calls());
      bool plain_ok;
      if (writing) {
        plain_ok = file_write(layer, plain, room_bytes.data(), size) == size;
      } else {
        plain_ok = file_read(layer, plain, read_bytes.data(), size) == size;
        // After a short read the two vectors may hold leftovers, so they are compared only when
        // both transfers were whole.
        if (plain_ok && view_ok) {
          EXPECT_EQ(read_bytes, room_bytes);
        }
      }
      EXPECT_EQ(view_ok, plain_ok) << "step " << step;
      EXPECT_EQ(view_calls, without_handles(new_calls())) << "step " << step;
    }
    EXPECT_EQ(file_close(layer, viewed), 1);
    EXPECT_EQ(file_close(layer, plain), 1);
    EXPECT_EQ(file_bytes(mp, "VIEW"), file_bytes(mp, "PLAIN"));
    new_calls();
    EXPECT_EQ(file_read_view(layer, viewed, dest.data(), size), nullptr);
    // On a closed handle a read view has nothing to show and gives nullptr, while a write view
    // gives dest and so leaves the refusal to file_write.
    EXPECT_EQ(file_write_view(layer, viewed, dest.data(), size), dest.data());
    EXPECT_TRUE(new_calls().empty());
  }
}

TEST_F(FileLayerTest, WritesGoOutInWholeRecords) {
  const std::string record(222, 'r');
  const int16_t h = file_create(layer, "CALLER.SYS", kAccessReadWrite);
  EXPECT_EQ(file_write(layer, h, record.data(), 222), 222);
  EXPECT_EQ(file_write(layer, h, record.data(), 222), 222);
  EXPECT_EQ(file_bytes(mp, "CALLER.SYS"), "");
  // 444 + 222 is more than 512. The third record is not split to fill the last 68 bytes; the two
  // before it go out first, so the disk holds whole records.
  EXPECT_EQ(file_write(layer, h, record.data(), 222), 222);
  EXPECT_EQ(file_bytes(mp, "CALLER.SYS").size(), 444u);
  EXPECT_EQ(file_close(layer, h), 1);
  EXPECT_EQ(file_bytes(mp, "CALLER.SYS"), record + record + record);
  EXPECT_EQ(new_calls(),
            (Calls{create_call("CALLER.SYS", 5), write_call(5, 444, 444),
                   write_call(5, 222, 222), close_call(5, 1)}));
}

TEST_F(FileLayerTest, LargeTransfersGoStraightToThePlatform) {
  const std::string system_record(3708, 's');
  const std::string piece(10240, 'p');
  const std::string head(100, 'h');
  const int16_t a = file_create(layer, "PELK.SYS", kAccessReadWrite);
  EXPECT_EQ(file_write(layer, a, system_record.data(), 3708), 3708);
  // A direct write leaves the buffer empty but moves its start along, so the next transfer begins
  // at 3708.
  EXPECT_EQ(layer.slots[a].fill_count, 0);
  EXPECT_EQ(layer.slots[a].buffer_start, 3708u);
  EXPECT_EQ(file_close(layer, a), 1);
  const int16_t b = file_create(layer, "COPY.TXT", kAccessReadWrite);
  EXPECT_EQ(file_write(layer, b, head.data(), 100), 100);
  // The 100 buffered bytes must go out before the large piece, or they would land behind it.
  EXPECT_EQ(file_write(layer, b, piece.data(), 10240), 10240);
  EXPECT_EQ(file_close(layer, b), 1);
  EXPECT_EQ(new_calls(),
            (Calls{create_call("PELK.SYS", 5), write_call(5, 3708, 3708),
                   close_call(5, 1), create_call("COPY.TXT", 5),
                   write_call(5, 100, 100), write_call(5, 10240, 10240),
                   close_call(5, 1)}));
  EXPECT_EQ(file_bytes(mp, "PELK.SYS"), system_record);
  EXPECT_EQ(file_bytes(mp, "COPY.TXT"), head + piece);
}

TEST_F(FileLayerTest, TransfersFrom512BytesOnBypassTheBuffer) {
  const std::string bytes(600, 'b');
  add_file(mp, "IN", bytes);
  char buf[600];
  struct Case {
    uint16_t count;
    Calls write_calls, read_calls;  // while the handle stays open
  } cases[] = {
      {511, {}, {read_call(6, 512, 512)}},
      {512, {write_call(5, 512, 512)}, {read_call(6, 512, 512)}},
  };
  for (const Case& c : cases) {
    const int16_t out = file_create(layer, "OUT", kAccessReadWrite);
    const int16_t in = file_open(layer, "IN", kAccessRead);
    new_calls();
    EXPECT_EQ(file_write(layer, out, bytes.data(), c.count), c.count);
    EXPECT_EQ(new_calls(), c.write_calls) << c.count;
    EXPECT_EQ(file_read(layer, in, buf, c.count), c.count);
    EXPECT_EQ(new_calls(), c.read_calls) << c.count;
    // The platform call is the same for both counts, so the fill count tells them apart: 511 bytes
    // come out of a filled buffer, 512 go straight to buf.
    EXPECT_EQ(layer.slots[in].fill_count, c.count < 512 ? 512 : 0);
    file_close(layer, out);
    file_close(layer, in);
    EXPECT_EQ(file_bytes(mp, "OUT"), bytes.substr(0, c.count));
  }
}

TEST_F(FileLayerTest, ReadAfterWriteWritesOutOnceThenRefills) {
  add_file(mp, "F", std::string(400, '.'));
  const int16_t h = file_open(layer, "F", kAccessReadWrite);
  char buf[100];
  EXPECT_EQ(file_write(layer, h, "0123456789", 10), 10);
  // The ten changed bytes go out before the refill overwrites the buffer. The platform then stands
  // at 10, so no move is needed, 390 bytes come back, and the close finds nothing left to write.
  EXPECT_EQ(file_read(layer, h, buf, 100), 100);
  EXPECT_EQ(file_close(layer, h), 1);
  EXPECT_EQ(file_bytes(mp, "F"), "0123456789" + std::string(390, '.'));
  EXPECT_EQ(new_calls(), (Calls{open_call("F", 2, 5), write_call(5, 10, 10),
                                read_call(5, 512, 390), close_call(5, 1)}));
}

TEST_F(FileLayerTest, LargeReadContinuesAtTheLogicalPosition) {
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes += static_cast<char>(i % 251);
  add_file(mp, "BIG", bytes);
  const int16_t h = file_open(layer, "BIG", kAccessRead);
  char buf[700];
  EXPECT_EQ(file_read(layer, h, buf, 180), 180);
  // The platform stands at 512 after the first fill but the caller at 180, so the layer moves back
  // before reading directly. The last read starts at 880, where the platform already is, and finds
  // 120 bytes.
  EXPECT_EQ(file_read(layer, h, buf, 700), 700);
  EXPECT_EQ(std::string(buf, 700), bytes.substr(180, 700));
  EXPECT_EQ(file_read(layer, h, buf, 180), 120);
  EXPECT_EQ(new_calls(), (Calls{open_call("BIG", 0, 5), read_call(5, 512, 512),
                                seek_call(5, 180, 180), read_call(5, 700, 700),
                                read_call(5, 512, 120)}));
}

TEST_F(FileLayerTest, ChangedBytesOfAReadBufferGoBackWhereTheyCameFrom) {
  add_file(mp, "F", std::string(400, '.'));
  const int16_t h = file_open(layer, "F", kAccessReadWrite);
  char buf[100];
  EXPECT_EQ(file_read(layer, h, buf, 100), 100);
  EXPECT_EQ(file_write(layer, h, "CHANGED", 7), 7);
  EXPECT_EQ(file_close(layer, h), 1);
  EXPECT_EQ(file_bytes(mp, "F"),
            std::string(100, '.') + "CHANGED" + std::string(293, '.'));
  // The buffer holds bytes 0 to 399 and goes back as a whole, so the platform must first be moved
  // from 400 to 0; without the move the block would be appended.
  EXPECT_EQ(new_calls(), (Calls{open_call("F", 2, 5), read_call(5, 512, 400),
                                seek_call(5, 0, 0), write_call(5, 400, 400),
                                close_call(5, 1)}));
}

TEST_F(FileLayerTest, LinesWrittenAfterReadingToTheEndAreAppended) {
  const std::string before = "; first\r\nSetting 1\r\n";
  add_file(mp, "V11PELK.INI", before);
  const int16_t h = file_open(layer, "v11pelk.ini", kAccessReadWrite);
  char line[80];
  int lines = 0;
  while (read_line(layer, h, line, sizeof line) != 0) ++lines;
  EXPECT_EQ(lines, 2);
  // Reading has left the position at 20, the end of the file, with the platform there too, so the
  // new line goes out without a move.
  EXPECT_EQ(write_text(layer, h, "Node 3\r\n"), 8);
  EXPECT_EQ(file_close(layer, h), 1);
  EXPECT_EQ(file_bytes(mp, "V11PELK.INI"), before + "Node 3\r\n");
  EXPECT_EQ(new_calls(), (Calls{open_call("v11pelk.ini", 2, 5),
                                read_call(5, 512, 20), read_call(5, 512, 0),
                                write_call(5, 8, 8), close_call(5, 1)}));
}

struct LineCase {
  const char* name;
  std::string bytes;
  // Room in the caller's line, counting the closing zero: 80 allows 79 characters.
  int16_t size;
  std::vector<std::pair<std::string, int16_t>> lines;  // text, result
};

void PrintTo(const LineCase& c, std::ostream* os) {
  *os << c.name;
}

class LineReaderTest : public FileLayerTest,
                       public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineReaderTest, GivesLinesAndResults) {
  const LineCase& c = GetParam();
  add_file(mp, "T", c.bytes);
  const int16_t h = file_open(layer, "T", kAccessRead);
  for (const auto& [text, result] : c.lines) {
    char line[128];
    // The filler makes a missing closing zero visible, as the text would run on into it.
    std::memset(line, '#', sizeof line);
    EXPECT_EQ(read_line(layer, h, line, c.size), result);
    EXPECT_EQ(std::string(line), text);
  }
}

const std::string k79(79, 'x');
const std::string k100 = std::string(79, 'a') + std::string(21, 'b');

// A line ends at a line feed, when the room is full or at the end of the file. 0x0D, 0x8D and 0x1A
// are dropped, yet a lone 0x0D still counts as a line and a lone 0x1A does not. A line of exactly
// 79 fills the room before its line feed is reached, so the next call gives an empty line. Some
// literals are split in two because B and C are hex digits and would be taken into the escape
// before them.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineReaderTest,
    ::testing::Values(
        LineCase{"no_final_line_feed",
                 "AB\r\nCD",
                 80,
                 {{"AB", 1}, {"CD", 1}, {"", 0}, {"", 0}}},
        LineCase{"empty_line", "\r\n", 80, {{"", 1}, {"", 0}}},
        LineCase{"only_end_of_file_mark", "\x1a", 80, {{"", 0}}},
        LineCase{"mark_inside_line_and_input_after_it",
                 "A\x1a"
                 "B\r\n\x1a"
                 "C\n",
                 80,
                 {{"AB", 1}, {"C", 1}, {"", 0}}},
        LineCase{"carriage_returns_dropped",
                 "A\rB\x8d"
                 "C\r\r\nD\x8d\n",
                 80,
                 {{"ABC", 1}, {"D", 1}, {"", 0}}},
        LineCase{"lone_carriage_return_counts_as_a_line",
                 "\r",
                 80,
                 {{"", 1}, {"", 0}}},
        LineCase{"line_of_100_is_cut_at_79",
                 k100 + "\r\nE\r\n",
                 80,
                 {{std::string(79, 'a'), 1},
                  {std::string(21, 'b'), 1},
                  {"E", 1},
                  {"", 0}}},
        LineCase{"line_of_79_leaves_its_end_for_next_call",
                 k79 + "\r\nE\r\n",
                 80,
                 {{k79, 1}, {"", 1}, {"E", 1}, {"", 0}}},
        LineCase{"line_of_80_is_cut_at_79",
                 k79 + "y\r\n",
                 80,
                 {{k79, 1}, {"y", 1}, {"", 0}}},
        LineCase{"size_one_stores_nothing", "AB\n", 1, {{"", 0}, {"", 0}}}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(FileLayerTest, LineReaderWithNoRoomWritesNothing) {
  add_file(mp, "T", "AB\n");
  const int16_t h = file_open(layer, "T", kAccessRead);
  char line[4] = "zzz";
  // Without room for even the closing zero, the caller's line is left alone and the file is not
  // read.
  EXPECT_EQ(read_line(layer, h, line, 0), 0);
  EXPECT_EQ(read_line(layer, h, line, -5), 0);
  EXPECT_EQ(std::string(line), "zzz");
  EXPECT_EQ(new_calls(), Calls{open_call("T", 0, 5)});
}

TEST_F(FileLayerTest, FullDiskFailsTheWriteThatNeededRoom) {
  const std::string record(222, 'r');
  const std::string other(222, 'o');
  const int16_t h = file_create(layer, "CALLER.SYS", kAccessReadWrite);
  mp.disk_capacity = 300;
  EXPECT_EQ(file_write(layer, h, record.data(), 222), 222);
  EXPECT_EQ(file_write(layer, h, record.data(), 222), 222);
  EXPECT_EQ(file_write(layer, h, other.data(), 222), 0);
  const FileSlot& slot = layer.slots[h];
  // A failed write out must leave the buffer as it was, since only the third record was refused;
  // the caller was told that the first two were accepted.
  EXPECT_EQ(slot.dirty, 1);
  EXPECT_EQ(slot.fill_count, 444);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(slot.buffer), 444),
            record + record);
  // A short write out may have left part of the buffer on disk; a second
  // try after room was made writes the whole buffer at its place.
  mp.disk_capacity = -1;
  EXPECT_EQ(file_write(layer, h, other.data(), 222), 222);
  EXPECT_EQ(file_close(layer, h), 1);
  EXPECT_EQ(file_bytes(mp, "CALLER.SYS"), record + record + other);
  // The short write left the platform at 300, so the retry moves back to 0; going on from there
  // would put the start of the buffer in the wrong place.
  EXPECT_EQ(new_calls(),
            (Calls{create_call("CALLER.SYS", 5), write_call(5, 444, 300),
                   seek_call(5, 0, 0), write_call(5, 444, 444),
                   write_call(5, 222, 222), close_call(5, 1)}));
}

TEST_F(FileLayerTest, CloseAfterAFailedWriteOutGivesZeroAndFreesTheSlot) {
  const int16_t h = file_create(layer, "V11AREAS.INI", kAccessReadWrite);
  EXPECT_EQ(write_text(layer, h, "; areas\r\n"), 9);
  test::fail_next_call(faults);
  // The result 0 is how the caller learns that data was lost. The platform file is closed and the
  // slot freed all the same, so a second close finds no open handle.
  EXPECT_EQ(file_close(layer, h), 0);
  EXPECT_EQ(test::open_handle_count(mp), 0);
  EXPECT_EQ(file_bytes(mp, "V11AREAS.INI"), "");
  EXPECT_EQ(file_close(layer, h), 0);
  EXPECT_EQ(file_create(layer, "NEXT", kAccessReadWrite), h);
  EXPECT_EQ(new_calls(),
            (Calls{create_call("V11AREAS.INI", 5), write_call(5, 9, 0),
                   close_call(5, 1), create_call("NEXT", 5)}));
}

TEST_F(FileLayerTest, DirectWriteGivesThePlatformsShortCount) {
  const std::string system_record(3708, 's');
  mp.disk_capacity = 1000;
  const int16_t h = file_create(layer, "PELK.SYS", kAccessReadWrite);
  EXPECT_EQ(file_write(layer, h, system_record.data(), 3708), 1000);
  test::fail_next_call(faults);
  // The failing write still takes 10 bytes, and the layer passes that count on. It follows on from
  // 1000, where the short write before it ended.
  faults.write_accepts = 10;
  mp.disk_capacity = -1;
  EXPECT_EQ(file_write(layer, h, system_record.data(), 600), 10);
  EXPECT_EQ(file_bytes(mp, "PELK.SYS").size(), 1010u);
}

TEST_F(FileLayerTest, RefusedMoveGivesAShortReadAndIsRetried) {
  add_file(mp, "F", std::string(400, 'f'));
  const int16_t h = file_open(layer, "F", kAccessRead);
  char record[180];
  EXPECT_EQ(file_read(layer, h, record, 180), 180);
  EXPECT_EQ(file_read(layer, h, record, 180), 180);
  // The third record needs a move from 400 to 360, which is refused. Reading on would give bytes
  // from the wrong place, so the layer gives 0 and keeps its position, and the next call tries the
  // same move again. By its count alone this 0 looks like the end of the file.
  test::fail_next_call(faults);
  EXPECT_EQ(file_read(layer, h, record, 180), 0);
  EXPECT_EQ(file_read(layer, h, record, 180), 40);
  EXPECT_EQ(new_calls(), (Calls{open_call("F", 0, 5), read_call(5, 512, 400),
                                seek_call(5, 360, -1), seek_call(5, 360, 360),
                                read_call(5, 512, 40)}));
}

TEST_F(FileLayerTest, CreateUnderPrefixNamesTheFileAfterThePrefix) {
  add_directory(mp, "OUT");
  EXPECT_EQ(create_under_prefix(layer, "OUT\\", "caller.sys"), 0);
  EXPECT_EQ(create_under_prefix(layer, "", "V11AREAS.INI"), 1);
  EXPECT_TRUE(test::has_file(mp, "out/CALLER.SYS"));
  // 3 + 61 + 1 make 65 characters, and a 12-character name brings the path to 77, within the 79
  // that fit.
  const std::string longest_prefix = "D:\\" + std::string(61, 'p') + "\\";
  ASSERT_EQ(longest_prefix.size(), 65u);
  add_directory(mp, longest_prefix);
  EXPECT_EQ(create_under_prefix(layer, longest_prefix.c_str(), "12345678.123"),
            2);
  EXPECT_EQ(
      new_calls(),
      (Calls{create_call("OUT\\caller.sys", 5), create_call("V11AREAS.INI", 6),
             create_call(longest_prefix + "12345678.123", 7)}));
}

TEST_F(FileLayerTest, CreateUnderPrefixRefusesANameThatDoesNotFit) {
  const std::string prefix(70, 'p');
  add_directory(mp, prefix);
  // 79 characters fit the 80-byte name; 80 would leave no room for the end.
  EXPECT_EQ(create_under_prefix(layer, (prefix + "\\").c_str(), "123456789"),
            -1);
  // 71 + 9 makes 80 characters. A name cut short could hit another file, so the call is refused
  // before the platform is asked.
  EXPECT_EQ(new_calls(), Calls{});
  EXPECT_EQ(create_under_prefix(layer, (prefix + "\\").c_str(), "12345678"), 0);
  EXPECT_EQ(new_calls(), Calls{create_call(prefix + "\\12345678", 5)});
}

}  // namespace
}  // namespace pelk
