// The POSIX host's reads, writes and seeks, with read-ahead for handles that
// read regular files. The file layer refills a 512-byte buffer at a time and
// moves the file pointer back over what a record did not use; served from a
// larger block, those reads reach the kernel once a block and the moves not
// at all (each block is read on from the one before). Writes
// still go out one call each, at the place and in the order asked. The
// bytes delivered are the file's bytes as this process last wrote them: a
// create of the file, or a write through any handle of it, drops its
// blocks. Changes made by other processes are seen only from the next block
// on.
//
// Each of the three looks up the handle once and serves the common case
// (a read within the handle's block, a seek of a handle that has one, a
// write to a file no block holds) at once; everything else takes the
// general path behind it.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/host_reports.h"
#include "platform/posix_files.h"

namespace pelk::posix {

namespace {

constexpr uint32_t kBlockSize = 65536;
// Larger requests go straight to the kernel: copying them through the block
// costs more than the calls it saves.
constexpr uint16_t kLargestServed = 512;
// Files read at the same time; beyond them a handle just goes without. One
// bit each in Tracked::file_blocks.
constexpr int kBlockCount = 4;
// Handles below this number are tracked; the kernel hands out the lowest
// free numbers, and the program holds only a few dozen at a time.
constexpr int16_t kTrackedCount = 64;
constexpr uint64_t kKernelUnknown = UINT64_MAX;

struct Block {
  bool taken;
  dev_t device;  // the file held
  ino_t inode;
  uint64_t start;  // file offset of bytes[0]
  uint64_t end;    // file offset behind the bytes held; start when dropped
  uint8_t* bytes;  // in room
  // A block read on from the one before keeps that one's unread tail (less
  // than one request) in front of the new bytes, so that the kernel goes on
  // where it stands, at an aligned place of the file, into an aligned place
  // here.
  alignas(64) uint8_t room[kLargestServed + kBlockSize];
};

// One cache line each.
struct alignas(64) Tracked {
  Block* block;       // the handle's own block; null for none (or unused)
  uint64_t position;  // the file pointer the program sees, with a block
  uint64_t kernel;    // the kernel's file pointer for the handle
  // Bit i: blocks[i] holds this handle's file (its own block among them), so
  // a write through the handle must drop it. Kept as blocks are taken and
  // let go, so that a write to a file no block holds looks at nothing else.
  uint8_t file_blocks;
  bool used;
  dev_t device;
  ino_t inode;
};

Block blocks[kBlockCount];
Tracked tracked[kTrackedCount];  // by handle
int blocks_taken = 0;

Tracked* find(int16_t handle) {
  if (handle < 0 || handle >= kTrackedCount) return nullptr;
  return tracked[handle].used ? &tracked[handle] : nullptr;
}

// Null for a handle beyond the table; a handle not tracked has no block.
Tracked* slot_of(int16_t handle) {
  const uint16_t index = static_cast<uint16_t>(handle);
  return index < kTrackedCount ? &tracked[index] : nullptr;
}

uint8_t bit_of(const Block& b) {
  return static_cast<uint8_t>(1u << (&b - blocks));
}

bool same_file(const Tracked& t, const Block& b) {
  return b.taken && b.device == t.device && b.inode == t.inode;
}

void release(Tracked& t) {
  if (t.block != nullptr) {
    const uint8_t bit = bit_of(*t.block);
    t.block->taken = false;
    --blocks_taken;
    for (Tracked& other : tracked)
      other.file_blocks = static_cast<uint8_t>(other.file_blocks & ~bit);
  }
  t.block = nullptr;
  t.file_blocks = 0;
  t.used = false;
}

void drop_blocks_of(dev_t device, ino_t inode) {
  for (Block& b : blocks)
    if (b.taken && b.device == device && b.inode == inode) b.end = b.start;
}

void drop_blocks(uint8_t file_blocks) {
  for (int i = 0; i < kBlockCount; ++i)
    if ((file_blocks & (1u << i)) != 0) blocks[i].end = blocks[i].start;
}

bool move_kernel(int16_t handle, Tracked& t, uint64_t offset) {
  if (t.kernel == offset) return true;
  const off_t at = lseek(handle, static_cast<off_t>(offset), SEEK_SET);
  if (at < 0 || static_cast<uint64_t>(at) != offset) {
    t.kernel = kKernelUnknown;
    return false;
  }
  t.kernel = offset;
  return true;
}

// Reads a block at the position: on from the block's end, where the
// kernel's pointer stands, when the request begins inside the block (the
// file layer's refills, which go back over the unused tail of a record),
// else from the position itself. Only the first count bytes are the
// program's request: when one read does not bring them, the host's own loop
// gathers them, so a failure inside the request is met (and reported) as
// before, and one behind it is not met at all.
void refill(Platform* self, int16_t handle, Tracked& t, Block& b,
            uint16_t count) {
  uint8_t* const fresh = b.room + kLargestServed;
  uint32_t have = 0;
  if (t.position >= b.start && t.position < b.end && t.kernel == b.end) {
    have = static_cast<uint32_t>(b.end - t.position);  // under count
    std::memmove(fresh - have, b.bytes + (t.position - b.start), have);
  }
  b.start = t.position;
  b.bytes = fresh - have;
  b.end = b.start + have;
  if (have == 0 && !move_kernel(handle, t, t.position)) return;
  ssize_t got;
  do {
    got = ::read(handle, fresh, kBlockSize);
  } while (got < 0 && errno == EINTR);
  // At the end of the file the host's loop would stop as well.
  if (got == 0) return;
  if (got > 0) have += static_cast<uint32_t>(got);
  if (have < count)
    have += read_fully(self, handle, b.bytes + have,
                       static_cast<uint16_t>(count - have));
  b.end = b.start + have;
  t.kernel = b.end;
}

// Before a write through the handle: the blocks of its file are dropped and
// the kernel's file pointer is put where the program's stands. False when
// that move failed: nothing may be written then.
bool before_write(int16_t handle) {
  if (blocks_taken == 0) return true;
  if (Tracked* t = find(handle)) {
    drop_blocks(t->file_blocks);
    return t->block == nullptr || move_kernel(handle, *t, t->position);
  }
  struct stat status;
  if (fstat(handle, &status) == 0)
    drop_blocks_of(status.st_dev, status.st_ino);
  else
    for (Block& b : blocks) b.end = b.start;
  return true;
}

// The rest of a write after the kernel took put bytes of the first call:
// the host goes on after interrupted or partial writes until the count is
// met, and stops at the first that writes nothing.
[[gnu::noinline]] uint16_t write_rest(int16_t handle, const uint8_t* p,
                                      uint16_t count, ssize_t put) {
  uint16_t done = 0;
  for (;;) {
    if (put > 0)
      done = static_cast<uint16_t>(done + put);
    else if (put == 0 || errno != EINTR)
      return done;
    if (done >= count) return done;
    put = ::write(handle, p + done, count - done);
  }
}

// Out of line, with the widths of the call, so that it saves only what the
// write's return needs.
[[gnu::noinline]] uint16_t write_all(int fd, const void* src, size_t count) {
  if (count == 0) return 0;
  const ssize_t put = ::write(fd, src, count);
  if (put == static_cast<ssize_t>(count)) return static_cast<uint16_t>(count);
  return write_rest(static_cast<int16_t>(fd), static_cast<const uint8_t*>(src),
                    static_cast<uint16_t>(count), put);
}

// The general paths behind host_read, host_write and host_seek, out of
// line so that their common cases save no registers.
[[gnu::noinline]] uint16_t read_beyond_block(Platform* self, int16_t handle,
                                             void* dest, uint16_t count) {
  if (handle < 0) return 0;
  Tracked* t = find(handle);
  if (t == nullptr || t->block == nullptr)
    return read_fully(self, handle, dest, count);
  if (count == 0) return 0;
  if (count > kLargestServed) {
    if (!move_kernel(handle, *t, t->position)) return 0;
    const uint16_t delivered = read_fully(self, handle, dest, count);
    t->position += delivered;
    t->kernel = t->position;
    return delivered;
  }
  Block& b = *t->block;
  if (t->position < b.start || t->position + count > b.end)
    refill(self, handle, *t, b, count);
  const uint64_t left = b.end > t->position ? b.end - t->position : 0;
  const uint16_t delivered = left < count ? static_cast<uint16_t>(left) : count;
  copy_out(dest, b.bytes + (t->position - b.start), delivered);
  t->position += delivered;
  return delivered;
}

[[gnu::noinline]] uint16_t write_checked(int16_t handle, const void* src,
                                         uint16_t count) {
  if (handle < 0 || !before_write(handle)) return 0;
  const uint16_t done = write_all(handle, src, count);
  Tracked* t = find(handle);
  if (t != nullptr && t->block != nullptr) {
    t->position += done;
    t->kernel = t->position;
  }
  return done;
}

[[gnu::noinline]] int32_t seek_beyond_block(Platform* self, int16_t handle,
                                            uint32_t offset) {
  if (handle < 0) return -1;
  if (offset > INT32_MAX) {
    report_failure(self, handle, reports::kNotPositioned, "beyond 2 GiB");
    return -1;
  }
  const off_t at = lseek(handle, static_cast<off_t>(offset), SEEK_SET);
  if (at < 0 && errno != EBADF)
    report_failure(self, handle, reports::kNotPositioned, std::strerror(errno));
  if (at < 0) return -1;
  return static_cast<int32_t>(at);
}

}  // namespace

void handle_opened(int16_t handle, const struct stat& status, bool reading) {
  if (handle < 0 || handle >= kTrackedCount) return;
  Tracked& t = tracked[handle];
  // A number handed out again was closed behind the host's back.
  if (t.used) release(t);
  t = Tracked{nullptr, 0, 0, 0, true, status.st_dev, status.st_ino};
  for (const Block& b : blocks)
    if (same_file(t, b)) t.file_blocks |= bit_of(b);
  if (!reading || !S_ISREG(status.st_mode)) return;
  for (Block& b : blocks) {
    if (b.taken) continue;
    b.taken = true;
    b.device = status.st_dev;
    b.inode = status.st_ino;
    b.start = 0;
    b.end = 0;
    b.bytes = b.room + kLargestServed;
    ++blocks_taken;
    t.block = &b;
    for (Tracked& other : tracked)
      if (other.used && same_file(other, b)) other.file_blocks |= bit_of(b);
    return;
  }
}

void handle_closing(int16_t handle) {
  if (Tracked* t = find(handle)) release(*t);
}

void file_emptied(const struct stat& status) {
  drop_blocks_of(status.st_dev, status.st_ino);
}

uint16_t host_read(Platform* self, int16_t handle, void* dest, uint16_t count) {
  if (Tracked* t = slot_of(handle)) {
    const Block* b = t->block;
    // 1 to 512 bytes in one compare: a count of 0 wraps round.
    if (b != nullptr && static_cast<uint16_t>(count - 1) < kLargestServed &&
        t->position >= b->start && t->position + count <= b->end) {
      const uint64_t at = t->position - b->start;
      t->position += count;
      return copy_out(dest, b->bytes + at, count);
    }
  }
  return read_beyond_block(self, handle, dest, count);
}

uint16_t host_write(Platform*, int16_t handle, const void* src,
                    uint16_t count) {
  if (const Tracked* t = slot_of(handle))
    if (t->used && t->file_blocks == 0) return write_all(handle, src, count);
  return write_checked(handle, src, count);
}

int32_t host_seek(Platform* self, int16_t handle, uint32_t offset) {
  if (Tracked* t = slot_of(handle)) {
    if (t->block != nullptr && offset <= INT32_MAX) {
      t->position = offset;
      return static_cast<int32_t>(offset);
    }
  }
  return seek_beyond_block(self, handle, offset);
}

}  // namespace pelk::posix
