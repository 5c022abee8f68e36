/*
 * Buffers file transfers in a set of slots and passes requests on raw handles straight to the
 * platform. Handles below slot_count name slots and the next kRawHandleCount numbers name raw
 * entries; slot_of and raw_of turn a number into its open entry or nullptr. file_layer_init comes
 * first, and until file_setup has succeeded every open gives -1. In a slot the logical position is
 * buffer_start + buffer_position, while platform_position follows the platform's own pointer.
 * Pending bytes go out when the buffer has to move on or the file is closed.
 */
#include "support/file_layer.h"

#include <cstring>

namespace pelk {
namespace {

// Raw entries before set-up: taken, so no open finds a free one, and never a
// platform handle, so no request reaches the platform through them.
constexpr int16_t kRawUnavailable = -2;
// Must equal the -1 that a refused open stores, so that the entry is free again without further
// work.
constexpr int16_t kRawFree = -1;

// Where the platform's file pointer stands after a move it refused; differs
// from every offset we ask for, so the next transfer moves it again.
constexpr uint32_t kPositionUnknown = 0xffffffffu;

// Slots plus raw handles must stay positive 16-bit handle numbers.
constexpr uint16_t kMaxSlots = 0x7fff - kRawHandleCount;

// A slot is open exactly while its platform_handle is not negative; closed slots and numbers out
// of range give nullptr.
FileSlot* slot_of(FileLayer& layer, int16_t handle) {
  if (handle < 0 || handle >= layer.slot_count) return nullptr;
  FileSlot& slot = layer.slots[handle];
  return slot.platform_handle >= 0 ? &slot : nullptr;
}

// Raw numbers follow the slots: with 10 slots, handle 12 is raw entry 2. The subtraction is done
// in 32 bits, and a negative handle is refused.
int16_t* raw_of(FileLayer& layer, int16_t handle) {
  const int32_t index = handle - static_cast<int32_t>(layer.slot_count);
  if (handle < 0 || index < 0 || index >= kRawHandleCount) return nullptr;
  return layer.raw[index] >= 0 ? &layer.raw[index] : nullptr;
}

void clear_slot(FileSlot& slot) {
  slot.dirty = 0;
  slot.fill_count = 0;
  slot.buffer_position = 0;
  slot.buffer_start = 0;
  slot.platform_position = 0;
}

// Moves the platform's file pointer to offset unless it stands there.
bool move_to(FileLayer& layer, FileSlot& slot, uint32_t offset) {
  // Transfers in sequence already stand at the right offset, which saves a seek for each of them.
  if (slot.platform_position == offset) return true;
  const int32_t at =
      layer.platform->seek(layer.platform, slot.platform_handle, offset);
  // A negative answer is a refusal, so an offset of 2 GB or more cannot be reached.
  if (at < 0 || static_cast<uint32_t>(at) != offset) {
    slot.platform_position = kPositionUnknown;
    return false;
  }
  slot.platform_position = offset;
  return true;
}

// A refused move counts as a failed write out: writing the buffer anywhere
// else would put its bytes at the wrong place in the file.
bool write_out(FileLayer& layer, FileSlot& slot) {
  // The whole filled part goes out from buffer_start, not only the bytes that were changed. After
  // a refused move the slot stays dirty, so its bytes are still pending.
  if (slot.dirty && slot.fill_count != 0)
    return move_to(layer, slot, slot.buffer_start) &&
           file_slot_write_buffer(layer, slot);
  slot.dirty = 0;
  return true;
}

// Empties the buffer, which then starts at the logical position. Pending
// bytes must be written out first.
void start_buffer_at_logical_position(FileSlot& slot) {
  // The logical position stays the same: start 100 with position 30 becomes start 130 with
  // position 0.
  slot.buffer_start += slot.buffer_position;
  slot.buffer_position = 0;
  slot.fill_count = 0;
}

// Fills a new buffer from the logical position. A refused move delivers
// nothing, which the caller sees as a short read.
void refill(FileLayer& layer, FileSlot& slot) {
  start_buffer_at_logical_position(slot);
  if (!move_to(layer, slot, slot.buffer_start)) return;
  uint16_t delivered = layer.platform->read(
      layer.platform, slot.platform_handle, slot.buffer, kSlotBufferSize);
  if (delivered > kSlotBufferSize) delivered = kSlotBufferSize;
  slot.fill_count = delivered;
  slot.platform_position += delivered;
}

enum class Direction : uint8_t { kRead, kWrite };

// A transfer of a buffer's size or more bypasses the buffer: pending bytes
// out, buffer emptied, then one platform read into dest or one platform write
// from src at the logical position.
uint16_t direct_transfer(FileLayer& layer, FileSlot& slot, Direction direction,
                         void* dest, const void* src, uint16_t count) {
  // The order matters: the pending bytes belong at the old buffer_start, which the next call
  // changes.
  if (!write_out(layer, slot)) return 0;
  start_buffer_at_logical_position(slot);
  if (!move_to(layer, slot, slot.buffer_start)) return 0;
  Platform* platform = layer.platform;
  uint16_t moved =
      direction == Direction::kRead
          ? platform->read(platform, slot.platform_handle, dest, count)
          : platform->write(platform, slot.platform_handle, src, count);
  // A count larger than the one asked for would push the logical position past the bytes really
  // moved.
  if (moved > count) moved = count;
  slot.buffer_start += moved;
  slot.platform_position = slot.buffer_start;
  return moved;
}

// Serves the request from the buffer and refills it at most once, so fewer bytes than count means
// the end of the file or a failure.
uint16_t slot_read(FileLayer& layer, FileSlot& slot, void* dest,
                   uint16_t count) {
  if (count >= kSlotBufferSize)
    return direct_transfer(layer, slot, Direction::kRead, dest, nullptr, count);
  // Unread bytes too few for the request are dropped and read again: with 100 filled, position 90
  // and count 20, the new buffer starts 90 bytes further on and holds those 10 bytes again.
  if (count > slot.fill_count - slot.buffer_position) {
    if (!write_out(layer, slot)) return 0;
    refill(layer, slot);
  }
  const uint16_t left =
      static_cast<uint16_t>(slot.fill_count - slot.buffer_position);
  const uint16_t n = count < left ? count : left;
  std::memcpy(dest, slot.buffer + slot.buffer_position, n);
  slot.buffer_position = static_cast<uint16_t>(slot.buffer_position + n);
  return n;
}

// Gives count as soon as the bytes are in the buffer; a full disk may therefore show only at a
// later write or at file_close.
uint16_t slot_write(FileLayer& layer, FileSlot& slot, const void* src,
                    uint16_t count) {
  if (count >= kSlotBufferSize)
    return direct_transfer(layer, slot, Direction::kWrite, nullptr, src, count);
  if (count > kSlotBufferSize - slot.buffer_position) {
    if (!write_out(layer, slot)) return 0;
    start_buffer_at_logical_position(slot);
  }
  slot.dirty = 1;
  std::memcpy(slot.buffer + slot.buffer_position, src, count);
  slot.buffer_position = static_cast<uint16_t>(slot.buffer_position + count);
  // Writing over bytes that were read leaves the fill as it is, so write_out also puts back the
  // unchanged bytes behind them.
  if (slot.buffer_position > slot.fill_count)
    slot.fill_count = slot.buffer_position;
  return count;
}

// Takes the first free slot and turns to the raw entries when the mode asks for one or no slot is
// free. A refusal by the platform ends the search at once; no other entry is tried.
int16_t open_or_create(FileLayer& layer, const char* name, uint16_t mode,
                       bool create) {
  if (name == nullptr) return -1;
  Platform* platform = layer.platform;
  const uint8_t access = static_cast<uint8_t>(mode & 0xff);
  auto ask_platform = [&]() -> int16_t {
    const int16_t handle = create ? platform->create(platform, name)
                                  : platform->open(platform, name, access);
    // Every refusal becomes -1, the value that marks both a slot and a raw entry as free.
    return handle < 0 ? -1 : handle;
  };

  if ((mode & kModeRawHandle) == 0) {
    for (uint16_t i = 0; i < layer.slot_count; ++i) {
      FileSlot& slot = layer.slots[i];
      if (slot.platform_handle >= 0) continue;
      slot.platform_handle = ask_platform();
      if (slot.platform_handle < 0) return -1;
      // Without this the new file would inherit the position the slot had before.
      clear_slot(slot);
      return static_cast<int16_t>(i);
    }
  }
  for (uint16_t i = 0; i < kRawHandleCount; ++i) {
    if (layer.raw[i] != kRawFree) continue;
    layer.raw[i] = ask_platform();
    if (layer.raw[i] < 0) return -1;
    return static_cast<int16_t>(layer.slot_count + i);
  }
  return -1;
}

}  // namespace

void file_layer_init(FileLayer& layer, Platform* platform) {
  layer.platform = platform;
  layer.slot_count = 0;
  layer.slots = nullptr;
  for (int16_t& entry : layer.raw) entry = kRawUnavailable;
}

int16_t file_setup(FileLayer& layer, MemoryPool& pool, uint16_t count) {
  // The highest raw handle, slot_count + kRawHandleCount - 1, must still fit in int16_t.
  if (count > kMaxSlots) return 0;
  void* room = pool_take(pool, static_cast<uint32_t>(count) * sizeof(FileSlot));
  if (room == nullptr) return 0;
  layer.slots = static_cast<FileSlot*>(room);
  layer.slot_count = count;
  for (uint16_t i = 0; i < count; ++i) {
    layer.slots[i].platform_handle = -1;
    clear_slot(layer.slots[i]);
  }
  // Only now can raw opens succeed; the early returns above leave the entries unavailable.
  for (int16_t& entry : layer.raw) entry = kRawFree;
  return 1;
}

int16_t file_open(FileLayer& layer, const char* name, uint16_t mode) {
  return open_or_create(layer, name, mode, false);
}

int16_t file_create(FileLayer& layer, const char* name, uint16_t mode) {
  return open_or_create(layer, name, mode, true);
}

uint16_t file_read(FileLayer& layer, int16_t handle, void* dest,
                   uint16_t count) {
  if (FileSlot* slot = slot_of(layer, handle))
    return slot_read(layer, *slot, dest, count);
  if (int16_t* raw = raw_of(layer, handle))
    return layer.platform->read(layer.platform, *raw, dest, count);
  return 0;
}

uint16_t file_write(FileLayer& layer, int16_t handle, const void* src,
                    uint16_t count) {
  if (FileSlot* slot = slot_of(layer, handle))
    return slot_write(layer, *slot, src, count);
  if (int16_t* raw = raw_of(layer, handle))
    return layer.platform->write(layer.platform, *raw, src, count);
  return 0;
}

namespace {

// The views' paths past the buffer, for an open slot and a count under the
// buffer's size.
const uint8_t* read_view_refill(FileLayer& layer, FileSlot& slot,
                                uint16_t count) {
  // slot_read, without the copy out of the buffer.
  if (count > slot.fill_count - slot.buffer_position) {
    // A failed write out keeps the buffer, because a refill would overwrite the pending bytes.
    if (slot.dirty && !write_out(layer, slot)) return nullptr;
    refill(layer, slot);
  }
  const uint16_t left =
      static_cast<uint16_t>(slot.fill_count - slot.buffer_position);
  const uint8_t* bytes = slot.buffer + slot.buffer_position;
  slot.buffer_position = static_cast<uint16_t>(slot.buffer_position +
                                               (count < left ? count : left));
  // A short read still moves the position past what was left, as slot_read does, but gives no
  // view.
  return count <= left ? bytes : nullptr;
}

uint8_t* write_view_write_out(FileLayer& layer, FileSlot& slot,
                              uint16_t count) {
  // slot_write, without the copy into the buffer.
  if (count > kSlotBufferSize - slot.buffer_position) {
    if (!write_out(layer, slot)) return nullptr;
    start_buffer_at_logical_position(slot);
  }
  // The slot counts these bytes as written before the caller has stored them, so all count bytes
  // must be filled in before the next call on this handle.
  slot.dirty = 1;
  uint8_t* room = slot.buffer + slot.buffer_position;
  slot.buffer_position = static_cast<uint16_t>(slot.buffer_position + count);
  if (slot.buffer_position > slot.fill_count)
    slot.fill_count = slot.buffer_position;
  return room;
}

}  // namespace

#if !defined(PELK_DOS)
// Gives the function above a name that other source files can link to; builds with PELK_DOS
// defined leave out both wrappers.
const uint8_t* file_read_view_refill(FileLayer& layer, FileSlot& slot,
                                     uint16_t count) {
  return read_view_refill(layer, slot, count);
}

uint8_t* file_write_view_write_out(FileLayer& layer, FileSlot& slot,
                                   uint16_t count) {
  return write_view_write_out(layer, slot, count);
}
#endif

const uint8_t* file_read_view_slow(FileLayer& layer, int16_t handle,
                                   uint8_t* dest, uint16_t count) {
  FileSlot* slot = slot_of(layer, handle);
  // Raw handles have no buffer to point into, and a large count does not fit in one, so the bytes
  // go through dest.
  if (slot == nullptr || count >= kSlotBufferSize)
    return file_read(layer, handle, dest, count) == count ? dest : nullptr;
  return read_view_refill(layer, *slot, count);
}

uint8_t* file_write_view_slow(FileLayer& layer, int16_t handle, uint8_t* spare,
                              uint16_t count) {
  FileSlot* slot = slot_of(layer, handle);
  // Nothing is written in this case: the caller gets its own spare room back and the file position
  // has not moved.
  if (slot == nullptr || count >= kSlotBufferSize) return spare;
  return write_view_write_out(layer, *slot, count);
}

int16_t file_close(FileLayer& layer, int16_t handle) {
  if (FileSlot* slot = slot_of(layer, handle)) {
    // The bytes must go out while the platform handle is still open. The slot is freed even if
    // that fails, and the result 0 is then the only sign of the loss.
    const int16_t result = write_out(layer, *slot) ? 1 : 0;
    layer.platform->close(layer.platform, slot->platform_handle);
    slot->platform_handle = -1;
    clear_slot(*slot);
    return result;
  }
  if (int16_t* raw = raw_of(layer, handle)) {
    const int16_t result = layer.platform->close(layer.platform, *raw);
    *raw = kRawFree;
    return result;
  }
  return 0;
}

// Gives 1 once any byte other than 26 has been read, so an empty line (1, nothing stored) differs
// from the end of the file (0).
int16_t read_line(FileLayer& layer, int16_t handle, char* dest, int16_t size,
                  uint16_t* stored_count) {
  if (stored_count != nullptr) *stored_count = 0;
  if (dest == nullptr || size <= 0) return 0;
  int16_t stored = 0;
  int16_t result = 0;
  // A full buffer stops the loop before the line end is read. With size 80, a line of exactly 79
  // characters leaves its CR LF to the next call, which then gives an empty text and 1.
  while (stored < size - 1) {
    uint8_t ch;
    if (file_read(layer, handle, &ch, 1) != 1) break;
    if (ch == 26) continue;  // end-of-file mark: the input goes on
    result = 1;
    // Both codes are dropped wherever they stand in the line; only LF ends it.
    if (ch == 13 || ch == 141) continue;
    if (ch == 10) break;
    dest[stored++] = static_cast<char>(ch);
  }
  dest[stored] = '\0';
  if (stored_count != nullptr) *stored_count = static_cast<uint16_t>(stored);
  return result;
}

bool name_under_prefix(char* full_name, const char* output_prefix,
                       const char* name) {
  // The name is emptied first, so a caller that gets false still holds a terminated text.
  full_name[0] = '\0';
  if (output_prefix == nullptr) output_prefix = "";
  if (name == nullptr) return false;
  const size_t prefix_length = std::strlen(output_prefix);
  const size_t name_length = std::strlen(name);
  // The sum leaves out the terminator, so a total equal to kFileNameSize is already one too many.
  if (prefix_length + name_length >= kFileNameSize) return false;
  std::memcpy(full_name, output_prefix, prefix_length);
  std::memcpy(full_name + prefix_length, name, name_length + 1);
  return true;
}

int16_t create_under_prefix(FileLayer& layer, const char* output_prefix,
                            const char* name) {
  char full_name[kFileNameSize];
  if (!name_under_prefix(full_name, output_prefix, name)) return -1;
  return file_create(layer, full_name, kAccessReadWrite);
}

int16_t file_same(FileLayer& layer, const char* a, const char* b) {
  return layer.platform->same_file(layer.platform, a, b);
}

int16_t file_attributes(FileLayer& layer, const char* name) {
  return layer.platform->attributes(layer.platform, name);
}

uint16_t write_text(FileLayer& layer, int16_t handle, const char* text) {
  if (text == nullptr) return 0;
  const size_t length = std::strlen(text);
  // The count has 16 bits; without the limit a text of 65536 characters would wrap to a count of
  // 0.
  const uint16_t count =
      static_cast<uint16_t>(length > 0xffff ? 0xffff : length);
  return file_write(layer, handle, text, count);
}

}  // namespace pelk
