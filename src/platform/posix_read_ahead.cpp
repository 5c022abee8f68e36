// Read-ahead for handles that read regular files. The file layer refills a
// 512-byte buffer at a time and moves the file pointer back over what a
// record did not use; served from a larger block, those reads and moves
// reach the kernel once a block. Writes still go out one call each, at the
// place and in the order asked. The bytes delivered are the file's bytes as
// this process last wrote them: a create of the file, or a write through
// any handle of it, drops its blocks. Changes made by other processes are
// seen only from the next block on.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/posix_files.h"

namespace pelk::posix {

namespace {

constexpr uint32_t kBlockSize = 65536;
// Larger requests go straight to the kernel: copying them through the block
// costs more than the calls it saves.
constexpr uint16_t kLargestServed = 512;
// Files read at the same time; beyond them a handle just goes without.
constexpr int kBlockCount = 4;
// Handles below this number are tracked; the kernel hands out the lowest
// free numbers, and the program holds only a few dozen at a time.
constexpr int16_t kTrackedCount = 64;
constexpr uint64_t kKernelUnknown = UINT64_MAX;

struct Block {
  bool taken;
  dev_t device;  // the file held
  ino_t inode;
  uint64_t start;  // file offset of data[0]
  uint32_t fill;   // bytes of the file held; 0 when dropped
  uint8_t data[kBlockSize];
};

struct Tracked {
  bool used;
  dev_t device;
  ino_t inode;
  int block;          // index into blocks, -1 for none
  uint64_t position;  // the file pointer the program sees
  uint64_t kernel;    // the kernel's file pointer for the handle
};

Block blocks[kBlockCount];
Tracked tracked[kTrackedCount];  // by handle
int blocks_taken = 0;

Tracked* find(int16_t handle) {
  if (handle < 0 || handle >= kTrackedCount) return nullptr;
  return tracked[handle].used ? &tracked[handle] : nullptr;
}

void release(Tracked& t) {
  if (t.block >= 0) {
    blocks[t.block].taken = false;
    --blocks_taken;
  }
  t.used = false;
}

void drop_blocks_of(dev_t device, ino_t inode) {
  for (Block& b : blocks)
    if (b.taken && b.device == device && b.inode == inode) b.fill = 0;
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

// Reads a block at the position. Only the first count bytes are the
// program's request: when one read does not bring them, the host's own loop
// gathers them, so a failure inside the request is met (and reported) as
// before, and one behind it is not met at all.
void refill(Platform* self, int16_t handle, Tracked& t, Block& b,
            uint16_t count) {
  b.start = t.position;
  b.fill = 0;
  if (!move_kernel(handle, t, t.position)) return;
  ssize_t got;
  do {
    got = ::read(handle, b.data, kBlockSize);
  } while (got < 0 && errno == EINTR);
  // At the end of the file the host's loop would stop as well.
  if (got == 0) return;
  uint32_t have = got > 0 ? static_cast<uint32_t>(got) : 0;
  if (have < count)
    have += read_fully(self, handle, b.data + have,
                       static_cast<uint16_t>(count - have));
  b.fill = have;
  t.kernel = t.position + have;
}

}  // namespace

void handle_opened(int16_t handle, const struct stat& status, bool reading) {
  if (handle < 0 || handle >= kTrackedCount) return;
  Tracked& t = tracked[handle];
  // A number handed out again was closed behind the host's back.
  if (t.used) release(t);
  t = Tracked{true, status.st_dev, status.st_ino, -1, 0, 0};
  if (!reading || !S_ISREG(status.st_mode)) return;
  for (int i = 0; i < kBlockCount; ++i) {
    if (blocks[i].taken) continue;
    blocks[i].taken = true;
    blocks[i].device = status.st_dev;
    blocks[i].inode = status.st_ino;
    blocks[i].start = 0;
    blocks[i].fill = 0;
    ++blocks_taken;
    t.block = i;
    return;
  }
}

void handle_closing(int16_t handle) {
  if (Tracked* t = find(handle)) release(*t);
}

void file_emptied(const struct stat& status) {
  drop_blocks_of(status.st_dev, status.st_ino);
}

bool before_write(int16_t handle) {
  if (blocks_taken == 0) return true;
  if (Tracked* t = find(handle)) {
    drop_blocks_of(t->device, t->inode);
    return t->block < 0 || move_kernel(handle, *t, t->position);
  }
  struct stat status;
  if (fstat(handle, &status) == 0)
    drop_blocks_of(status.st_dev, status.st_ino);
  else
    for (Block& b : blocks) b.fill = 0;
  return true;
}

void after_write(int16_t handle, uint16_t accepted) {
  if (blocks_taken == 0) return;
  Tracked* t = find(handle);
  if (t == nullptr || t->block < 0) return;
  t->position += accepted;
  t->kernel = t->position;
}

bool read_ahead_read(Platform* self, int16_t handle, void* dest, uint16_t count,
                     uint16_t& delivered) {
  Tracked* t = find(handle);
  if (t == nullptr || t->block < 0) return false;
  delivered = 0;
  if (count == 0) return true;
  if (count > kLargestServed) {
    if (!move_kernel(handle, *t, t->position)) return true;
    delivered = read_fully(self, handle, dest, count);
    t->position += delivered;
    t->kernel = t->position;
    return true;
  }
  Block& b = blocks[t->block];
  if (t->position < b.start || t->position + count > b.start + b.fill)
    refill(self, handle, *t, b, count);
  const uint64_t left =
      b.start + b.fill > t->position ? b.start + b.fill - t->position : 0;
  delivered = left < count ? static_cast<uint16_t>(left) : count;
  copy_out(dest, b.data + (t->position - b.start), delivered);
  t->position += delivered;
  return true;
}

bool read_ahead_seek(int16_t handle, uint32_t offset, int32_t& at) {
  Tracked* t = find(handle);
  if (t == nullptr || t->block < 0 || offset > INT32_MAX) return false;
  t->position = offset;
  at = static_cast<int32_t>(offset);
  return true;
}

}  // namespace pelk::posix
