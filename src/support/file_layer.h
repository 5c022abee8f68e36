// The buffered file layer. Small integer handles name either a buffered slot
// (0 to N-1, each with a 512-byte buffer) or a raw handle (N to N+15) that
// passes requests straight to the platform. -1 is a failed open or create;
// reading, writing or closing it, or any handle not open, does nothing and
// gives 0.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "support/memory_pool.h"

namespace pelk {

constexpr uint16_t kSlotBufferSize = 512;
constexpr uint16_t kRawHandleCount = 16;
constexpr uint16_t kModeRawHandle = 0x100;  // ask for a raw handle
constexpr uint16_t kFileNameSize = 80;  // built file names, terminator included
// The line buffer the steps give read_line: 79 characters and the terminator.
constexpr uint16_t kReadLineSize = 80;

struct FileSlot {
  int16_t platform_handle;  // -1 when the slot is free
  uint8_t buffer[kSlotBufferSize];
  uint8_t dirty;               // buffer holds caller bytes not yet on disk
  uint16_t fill_count;         // valid bytes in the buffer
  uint16_t buffer_position;    // next byte to read or write
  uint32_t buffer_start;       // file offset of buffer[0]
  uint32_t platform_position;  // where the platform's file pointer stands
};

struct FileLayer {
  Platform* platform;
  uint16_t slot_count;  // N; 0 before set-up
  FileSlot* slots;
  int16_t raw[kRawHandleCount];  // platform handles, -1 when free
};

// An empty layer on which every open and create gives -1 (no slots, no free
// raw entry), as before set-up.
void file_layer_init(FileLayer& layer, Platform* platform);

// Takes room for count slots from the pool. Non-zero on success; 0, with
// nothing changed, when the pool cannot hold the slot table.
int16_t file_setup(FileLayer& layer, MemoryPool& pool, uint16_t count);

// Open an existing file / create or empty one. The low byte of mode is the
// platform access code; kModeRawHandle asks for a raw handle. Gives a handle
// or -1.
int16_t file_open(FileLayer& layer, const char* name, uint16_t mode);
int16_t file_create(FileLayer& layer, const char* name, uint16_t mode);

// Gives the number of bytes delivered / accepted; 0 for an invalid handle, and
// a buffered write gives 0 when writing out the buffer failed.
uint16_t file_read(FileLayer& layer, int16_t handle, void* dest,
                   uint16_t count);
uint16_t file_write(FileLayer& layer, int16_t handle, const void* src,
                    uint16_t count);

// Reads count bytes as file_read does (the same platform calls, the same
// move of the position) and gives where they are: in a buffered handle's
// buffer when count is less than its size (good until the next call on the
// handle), else in dest. nullptr when fewer than count bytes came.
inline const uint8_t* file_read_view(FileLayer& layer, int16_t handle,
                                     uint8_t* dest, uint16_t count);

// Room for count bytes written as file_write writes them (the same platform
// calls, the same move of the position): on a buffered handle, count less
// than its buffer's size, a pointer into the buffer that the caller fills
// before the next call on the handle, or nullptr when writing out the
// buffer failed. Otherwise nothing is done and spare is given, for the
// caller to write with file_write.
inline uint8_t* file_write_view(FileLayer& layer, int16_t handle,
                                uint8_t* spare, uint16_t count);

// A slot: 1 when its buffer was written out (or held nothing), 0 when writing
// it out failed; the file is closed and the slot freed either way. A raw
// handle: the platform's result. 0 for an invalid handle.
int16_t file_close(FileLayer& layer, int16_t handle);

// Reads one line of at most size-1 characters into dest, terminated: CR and
// code 141 dropped, code 26 skipped, LF ends the line and is not stored.
// Gives 1 when any character other than code 26 was read, else 0. When
// stored is given, it receives the number of characters stored, NULs
// included.
int16_t read_line(FileLayer& layer, int16_t handle, char* dest, int16_t size,
                  uint16_t* stored = nullptr);

// Puts output_prefix followed by name into full_name (kFileNameSize bytes).
// Gives false, with full_name empty, when the two do not fit.
bool name_under_prefix(char* full_name, const char* output_prefix,
                       const char* name);

// Creates (or empties) output_prefix followed by name, access read and write.
// Gives the handle or -1 (also when the name does not fit); prints nothing.
int16_t create_under_prefix(FileLayer& layer, const char* output_prefix,
                            const char* name);

// Writes an already formatted text up to its terminator with one write.
uint16_t write_text(FileLayer& layer, int16_t handle, const char* text);

// The platform's questions about names, asked through the layer: its
// same_file and attributes, results as they are.
int16_t file_same(FileLayer& layer, const char* a, const char* b);
int16_t file_attributes(FileLayer& layer, const char* name);

// Writes a dirty slot's buffer where the platform's file pointer already
// stands (at buffer_start). False, with the pointer where the accepted part
// left it, when the platform took less.
inline bool file_slot_write_buffer(FileLayer& layer, FileSlot& slot) {
  const uint16_t accepted = layer.platform->write(
      layer.platform, slot.platform_handle, slot.buffer, slot.fill_count);
  if (accepted < slot.fill_count) {
    // A retry starts at buffer_start.
    slot.platform_position = slot.buffer_start + accepted;
    return false;
  }
  slot.platform_position += slot.fill_count;
  slot.dirty = 0;
  return true;
}

// The views' paths that reach the platform (a refill, a write out) or that
// are not a buffered handle's. They stay out of line so that a record loop
// inlines only the move of a buffer position. The refill and write-out
// paths take an open slot and a count under the buffer's size; the slow
// paths take any handle. The DOS build, whose one segment has no room for
// inlined copies, calls the slow paths for every view.
#if !defined(PELK_DOS)
const uint8_t* file_read_view_refill(FileLayer& layer, FileSlot& slot,
                                     uint16_t count);
uint8_t* file_write_view_write_out(FileLayer& layer, FileSlot& slot,
                                   uint16_t count);
#endif
const uint8_t* file_read_view_slow(FileLayer& layer, int16_t handle,
                                   uint8_t* dest, uint16_t count);
uint8_t* file_write_view_slow(FileLayer& layer, int16_t handle, uint8_t* spare,
                              uint16_t count);

inline const uint8_t* file_read_view(FileLayer& layer, int16_t handle,
                                     uint8_t* dest, uint16_t count) {
#if !defined(PELK_DOS)
  if (handle >= 0 && handle < layer.slot_count && count < kSlotBufferSize) {
    FileSlot& slot = layer.slots[handle];
    if (slot.platform_handle >= 0) {
      if (count > slot.fill_count - slot.buffer_position)
        return file_read_view_refill(layer, slot, count);
      const uint8_t* bytes = slot.buffer + slot.buffer_position;
      slot.buffer_position =
          static_cast<uint16_t>(slot.buffer_position + count);
      return bytes;
    }
  }
#endif
  return file_read_view_slow(layer, handle, dest, count);
}

inline uint8_t* file_write_view(FileLayer& layer, int16_t handle,
                                uint8_t* spare, uint16_t count) {
#if !defined(PELK_DOS)
  if (handle >= 0 && handle < layer.slot_count && count < kSlotBufferSize) {
    FileSlot& slot = layer.slots[handle];
    if (slot.platform_handle >= 0) {
      if (count > kSlotBufferSize - slot.buffer_position) {
        // A file written front to back needs no move before the write out,
        // which is then done here: its return comes straight back to the
        // record loop.
        if (!slot.dirty || slot.fill_count == 0 ||
            slot.platform_position != slot.buffer_start)
          return file_write_view_write_out(layer, slot, count);
        if (!file_slot_write_buffer(layer, slot)) return nullptr;
        slot.buffer_start += slot.buffer_position;
        slot.buffer_position = 0;
        slot.fill_count = 0;
      }
      uint8_t* room = slot.buffer + slot.buffer_position;
      slot.dirty = 1;
      slot.buffer_position =
          static_cast<uint16_t>(slot.buffer_position + count);
      if (slot.buffer_position > slot.fill_count)
        slot.fill_count = slot.buffer_position;
      return room;
    }
  }
#endif
  return file_write_view_slow(layer, handle, spare, count);
}

}  // namespace pelk
