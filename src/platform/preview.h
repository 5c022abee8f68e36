// A dry run's platform: it holds the host (or any platform) as its parent,
// passes the console and every read of an untouched file through to it, and
// writes nothing. A file the run creates or opens for writing becomes an
// item: its final size and the size it replaces are counted, and its bytes
// are kept only when the run reads them back (held_names), so that reading
// it again gives what the run wrote. A directory the run makes exists only
// here. Whether a write would be refused, and the report that says why, come
// from the parent's probe_output, which changes nothing.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace pelk {

constexpr uint16_t kPreviewNameSize = 128;
constexpr uint16_t kPreviewItemCount = 48;
constexpr uint16_t kPreviewHandleCount = 32;
constexpr uint16_t kPreviewHeldSize = 16384;  // bytes of all held files

struct PreviewItem {
  char name[kPreviewNameSize];  // as the program named it
  bool directory;
  bool held;           // its bytes are kept
  bool lost;           // held, but it outgrew the room for held bytes
  bool told;           // the error channel has said what was not kept
  int64_t replaced;    // size of the file it empties or extends; -1 if new
  uint32_t disk_size;  // bytes below this offset and held_from are on disk
  uint32_t size;       // the size a run would leave
  uint32_t held_from;  // file offset of the first held byte
  uint16_t held_at;    // where those bytes are in Preview::held
  uint16_t held_length;
};

struct PreviewHandle {
  bool open;
  bool item_handle;       // an item's, else the parent's handle passed on
  int16_t parent_handle;  // the parent's handle; for an item, one that
                          // reads its bytes on disk (-1 when none)
  uint16_t item;
  uint8_t access;
  uint32_t position;
};

struct Preview;
using PreviewExit = void (*)(Preview& preview, int code);

struct Preview {
  Platform base;  // first, so that a Platform* leads back here
  Platform* parent;
  // Last components of the names whose bytes the run reads back.
  const char* const* held_names;
  uint16_t held_name_count;
  PreviewExit at_exit;  // runs before the parent's exit
  bool exiting;
  bool told_full;  // the error channel has said the item table is full
  PreviewItem items[kPreviewItemCount];  // in the order first touched
  uint16_t item_count;
  PreviewHandle handles[kPreviewHandleCount];
  uint16_t held_used;
  uint8_t held[kPreviewHeldSize];
};

// Sets up the preview over parent, with nothing touched yet.
void preview_init(Preview& preview, Platform* parent,
                  const char* const* held_names, uint16_t held_name_count,
                  PreviewExit at_exit);

}  // namespace pelk
