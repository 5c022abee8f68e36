/*
 * Keeps a run's file output in memory behind the same function table a host offers, and hands the
 * rest to a parent table. open and create turn a name into an entry in items plus a handle on it;
 * write then grows the entry's size and, for held files, stores the bytes through hold_range in
 * one shared buffer; read joins those bytes with what the parent still has on disk. Entries stay
 * in place until the next preview_init, so handles refer to them by index. Held bytes do move when
 * another file grows or is emptied, so they are located through held_at each time. preview_init
 * must run before the table is used.
 */
#include "platform/preview.h"

#include <algorithm>
#include <cstring>

namespace pelk {

namespace {

constexpr int16_t kFirstHandle = 5;  // as the hosts number theirs
// seek answers with an int32_t whose negative values mean failure, so positions end at the largest
// positive one.
constexpr int32_t kOffsetLimit = 0x7fffffff;

// Valid only for the table inside a Preview; the parent's own pointer must not be passed here.
Preview& preview_of(Platform* self) {
  return *reinterpret_cast<Preview*>(self);
}

Platform* parent_of(Platform* self) {
  return preview_of(self).parent;
}

// ---- Names ----

bool is_separator(char c) {
  // The colon of a drive is left out, since same_name treats separators as interchangeable;
  // directory_length tests for it separately.
  return c == '\\' || c == '/';
}

// Changes ASCII letters only, whatever the locale, so bytes of any code page above 127 compare as
// they are.
char upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// The length of name without its trailing separators (a lone one stays).
size_t trimmed_length(const char* name, size_t length) {
  while (length > 1 && is_separator(name[length - 1])) --length;
  return length;
}

// One file, however the program spelled it: the case of A to Z, "\" or "/",
// and trailing separators do not matter, as on the hosts.
bool same_name(const char* a, size_t a_length, const char* b, size_t b_length) {
  // Trimmed before the lengths are compared: "OUT/" (4) and "out" (3) both come to 3 and match.
  a_length = trimmed_length(a, a_length);
  b_length = trimmed_length(b, b_length);
  if (a_length != b_length) return false;
  for (size_t i = 0; i < a_length; ++i) {
    if (is_separator(a[i]) && is_separator(b[i])) continue;
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

// Where the last component of the name starts.
size_t directory_length(const char* name) {
  // "C:/OUT/A.TXT" gives 7, "C:A.TXT" gives 2 and "A.TXT" gives 0. Trailing separators are passed
  // over first, so "OUT/SUB/" gives 4, the start of SUB.
  size_t length = trimmed_length(name, std::strlen(name));
  while (length > 0 && !is_separator(name[length - 1]) &&
         name[length - 1] != ':')
    --length;
  return length;
}

// The explicit length lets a caller look up the front part of a longer name, such as its
// directory, without copying it. Gives the index in items, or -1.
int16_t find_item(const Preview& preview, const char* name, size_t length) {
  for (uint16_t i = 0; i < preview.item_count; ++i) {
    const char* item = preview.items[i].name;
    if (same_name(item, std::strlen(item), name, length))
      return static_cast<int16_t>(i);
  }
  return -1;
}

int16_t find_item(const Preview& preview, const char* name) {
  return find_item(preview, name, std::strlen(name));
}

// The name lies in a directory that only the preview has made, so on the
// disk it does not exist.
bool in_made_directory(const Preview& preview, const char* name) {
  size_t length = directory_length(name);
  // A bare name lies in the current directory, which is not one the run made.
  if (length == 0) return false;
  // For "OUT/A.TXT" the directory part is "OUT/", 4 long; without its separator the 3 characters
  // "OUT" are looked up.
  if (length > 1 && is_separator(name[length - 1])) --length;
  const int16_t item = find_item(preview, name, length);
  return item >= 0 && preview.items[item].directory;
}

// The run made it, or it lies where nothing exists yet: no file on disk has
// its identity.
bool exists_only_here(const Preview& preview, const char* name) {
  const int16_t item = find_item(preview, name);
  // An item's own record decides before its directory is looked at. A replaced of 0 is an empty
  // file that does exist on disk; only -1 marks a new one.
  if (item >= 0)
    return preview.items[item].directory || preview.items[item].replaced < 0;
  return in_made_directory(preview, name);
}

bool is_held_name(const Preview& preview, const char* name) {
  // Only the last component counts, so a held name matches in whatever directory the run puts the
  // file.
  const char* last = name + directory_length(name);
  for (uint16_t i = 0; i < preview.held_name_count; ++i) {
    const char* held = preview.held_names[i];
    if (same_name(last, std::strlen(last), held, std::strlen(held)))
      return true;
  }
  return false;
}

// The preview cannot show what a run would read or write there.
void report(Preview& preview, const char* name, const char* why) {
  char line[kPreviewNameSize + 96] = "Pelk: ";
  size_t used = std::strlen(line);
  // add_item also reports names too long for an item, so both loops cut the text where needed and
  // leave one byte for the terminator.
  for (const char* s = name; *s != '\0' && used + 1 < sizeof line; ++s)
    line[used++] = upper(*s);
  for (const char* s = why; *s != '\0' && used + 1 < sizeof line; ++s)
    line[used++] = *s;
  line[used] = '\0';
  preview.parent->error_out(preview.parent, line);
}

// Once per item: its bytes were not kept, so a read of them fails.
void report_not_kept(Preview& preview, PreviewItem& item) {
  if (!item.told)
    report(preview, item.name,
           " was not kept by the dry run; a run would read it back here\r\n");
  item.told = true;
}

// ---- Items and handles ----

int16_t add_item(Preview& preview, const char* name, bool directory,
                 int64_t replaced) {
  const size_t length = std::strlen(name);
  // A name may have at most 127 characters, so that its terminator fits. On -1 the table is
  // unchanged, and open, create and make_directory fail in turn.
  if (preview.item_count == kPreviewItemCount || length >= kPreviewNameSize) {
    report(preview, name,
           " is beyond what the dry run can follow; a run would write it\r\n");
    return -1;
  }
  PreviewItem& item = preview.items[preview.item_count];
  std::memcpy(item.name, name, length + 1);
  item.directory = directory;
  item.held = !directory && is_held_name(preview, name);
  item.lost = false;
  item.told = false;
  item.replaced = replaced;
  // The -1 of a new file counts as 0 bytes. create sets the offsets back to 0 afterwards, so the
  // old size matters here only to open.
  const uint32_t size = replaced > 0 ? static_cast<uint32_t>(replaced) : 0;
  item.disk_size = size;
  item.size = size;
  // The held range starts empty at the end of the disk bytes. With 1000 bytes on disk, a write at
  // 1000 holds just the new bytes; only a write below that makes hold_range read from the disk.
  item.held_from = size;
  item.held_at = preview.held_used;
  item.held_length = 0;
  return static_cast<int16_t>(preview.item_count++);
}

// Lets the held bytes of one item go, closing the gap they leave.
void release_held(Preview& preview, PreviewItem& item) {
  const uint16_t at = item.held_at, length = item.held_length;
  // With 100, 50 and 30 bytes held at 0, 100 and 150, releasing the second moves the last 30 down
  // to 100, and held_used falls from 180 to 130. Offsets behind the gap must drop by the same 50,
  // or those items would point at wrong bytes.
  std::memmove(preview.held + at, preview.held + at + length,
               preview.held_used - at - length);
  for (uint16_t i = 0; i < preview.item_count; ++i)
    if (preview.items[i].held_at > at) preview.items[i].held_at -= length;
  preview.held_used = static_cast<uint16_t>(preview.held_used - length);
  // Leaves an empty range at the end of the buffer; held_from is for the caller to set.
  item.held_at = preview.held_used;
  item.held_length = 0;
}

PreviewHandle* handle_of(Preview& preview, int16_t handle) {
  // Numbers 5 to 36 map to slots 0 to 31.
  const int index = handle - kFirstHandle;
  if (index < 0 || index >= kPreviewHandleCount) return nullptr;
  PreviewHandle& h = preview.handles[index];
  // A closed number is refused like an unknown one until take_handle gives its slot to another
  // file.
  return h.open ? &h : nullptr;
}

// Takes the lowest free slot. On -1, when all are open, the caller still owns the parent's handle
// in wanted and has to close it.
int16_t take_handle(Preview& preview, const PreviewHandle& wanted) {
  for (int16_t i = 0; i < kPreviewHandleCount; ++i) {
    if (preview.handles[i].open) continue;
    preview.handles[i] = wanted;
    preview.handles[i].open = true;
    return static_cast<int16_t>(kFirstHandle + i);
  }
  return -1;
}

// A handle on an item; the parent reads the bytes that are still on disk.
int16_t open_item(Preview& preview, int16_t item, const char* name,
                  uint8_t access) {
  int16_t disk = -1;
  // Opened for reading even when the run only writes, because hold_range may need the old bytes.
  // If the parent cannot open the file, the item's handle is still given, and read_unheld fails
  // once disk bytes are needed.
  if (preview.items[item].disk_size > 0)
    disk = preview.parent->open(preview.parent, name, kAccessRead);
  const int16_t handle = take_handle(
      preview, {true, true, disk, static_cast<uint16_t>(item), access, 0});
  if (handle < 0 && disk >= 0) preview.parent->close(preview.parent, disk);
  return handle;
}

// Bytes [from, to) of the item as a run would have them: on disk below
// disk_size, else nothing was written there yet (zeros). Gives false when
// the disk did not deliver them.
bool read_unheld(Preview& preview, const PreviewHandle& h, uint32_t from,
                 uint32_t to, uint8_t* dest) {
  const PreviewItem& item = preview.items[h.item];
  // With disk_size 100, a request for [80, 130) reads 20 bytes from the parent and adds 30 zeros.
  const uint32_t disk_end = to < item.disk_size ? to : item.disk_size;
  if (from < disk_end) {
    Platform* parent = preview.parent;
    // Fits 16 bits: read asks for no more than its own count, and hold_range for no more than the
    // buffer's 16384 bytes.
    const uint16_t count = static_cast<uint16_t>(disk_end - from);
    if (h.parent_handle < 0 ||
        parent->seek(parent, h.parent_handle, from) !=
            static_cast<int32_t>(from) ||
        parent->read(parent, h.parent_handle, dest, count) != count)
      return false;
    dest += count;
    from = disk_end;
  }
  if (from < to) std::memset(dest, 0, to - from);
  return true;
}

// Makes the held bytes of the item cover [from, to) and more as needed,
// moving them behind every other item's. False when they would not fit.
bool hold_range(Preview& preview, const PreviewHandle& h, uint32_t from,
                uint32_t to) {
  PreviewItem& item = preview.items[h.item];
  // If [1000, 1100) is held and [900, 950) is written, the range becomes [900, 1100): length is
  // 200 and lead is 100, the bytes to fetch from the disk in front of the old ones.
  const uint32_t new_from = from < item.held_from ? from : item.held_from;
  const uint32_t end = item.held_from + item.held_length;
  const uint32_t new_end = to > end ? to : end;
  const uint16_t old_length = item.held_length;
  const uint32_t length = new_end - new_from;
  // The item's own bytes count as room, since they are part of the new length. With 16000 used,
  // 4000 of them its own, it may grow to 4384.
  const uint32_t room = kPreviewHeldSize - (preview.held_used - old_length);
  // Tested before anything moves, so a refusal here leaves the buffer as it was.
  if (length > room) return false;
  // Rotated behind the others, so that it can grow in place.
  uint8_t* at = preview.held + item.held_at;
  std::rotate(at, at + old_length, preview.held + preview.held_used);
  const uint16_t start = static_cast<uint16_t>(preview.held_used - old_length);
  for (uint16_t i = 0; i < preview.item_count; ++i)
    if (preview.items[i].held_at > item.held_at && &preview.items[i] != &item)
      preview.items[i].held_at -= old_length;
  // Set only after the loop, which compares the other offsets with the old value.
  item.held_at = start;
  uint8_t* bytes = preview.held + start;
  const uint32_t lead = item.held_from - new_from;
  // Shifts the old bytes up to free the front for the disk bytes; the two places can overlap,
  // hence memmove.
  std::memmove(bytes + lead, bytes, old_length);
  if (!read_unheld(preview, h, new_from, item.held_from, bytes)) {
    // Undoes the shift, so the item holds the same bytes as before, only behind the others.
    std::memmove(bytes, bytes + lead, old_length);
    preview.held_used = static_cast<uint16_t>(start + old_length);
    return false;
  }
  // Zeros are right for this tail: the held range starts at disk_size and its end never moves
  // down, so no disk bytes lie beyond it. A write at 1200 after [1000, 1100) leaves 100 zeros in
  // between.
  std::memset(bytes + lead + old_length, 0, length - lead - old_length);
  item.held_from = new_from;
  item.held_length = static_cast<uint16_t>(length);
  preview.held_used = static_cast<uint16_t>(start + length);
  return true;
}

// ---- The table's entries ----

void console_out(Platform* self, uint8_t ch, bool standard) {
  // The parent's function gets the parent as its self, not this table, or it would work on the
  // wrong object.
  parent_of(self)->console_out(parent_of(self), ch, standard);
}

int key_in(Platform* self) {
  return parent_of(self)->key_in(parent_of(self));
}

void error_out(Platform* self, const char* text) {
  parent_of(self)->error_out(parent_of(self), text);
}

int16_t flush_console(Platform* self) {
  return parent_of(self)->flush_console(parent_of(self));
}

int16_t open(Platform* self, const char* name, uint8_t access) {
  Preview& preview = preview_of(self);
  Platform* parent = preview.parent;
  if (access > kAccessReadWrite) return -1;
  int16_t item = find_item(preview, name);
  if (item >= 0) {
    PreviewItem& found = preview.items[item];
    if (found.directory) return -1;
    // Writing alone needs no kept bytes, so it is allowed on any file item. Access that includes
    // reading is refused at once when the bytes are gone.
    if (access != kAccessWrite && (!found.held || found.lost)) {
      report_not_kept(preview, found);
      return -1;
    }
    return open_item(preview, item, name, access);
  }
  if (in_made_directory(preview, name)) return -1;
  if (access == kAccessRead) {
    const int16_t handle = parent->open(parent, name, access);
    if (handle < 0) return -1;
    // The parent's number is wrapped rather than returned, so both kinds of file share one
    // numbering and item_handle tells them apart later.
    const int16_t mine = take_handle(preview, {true, false, handle, 0, 0, 0});
    if (mine < 0) parent->close(parent, handle);
    return mine;
  }
  const int64_t size = parent->probe_output(parent, name, access);
  // Opening needs a file that exists, so every negative answer fails here, while create goes on
  // with -1.
  if (size < 0) return -1;
  item = add_item(preview, name, false, size);
  return item < 0 ? -1 : open_item(preview, item, name, access);
}

int16_t create(Platform* self, const char* name) {
  Preview& preview = preview_of(self);
  int16_t item = find_item(preview, name);
  if (item >= 0) {
    PreviewItem& found = preview.items[item];
    if (found.directory) return -1;
    release_held(preview, found);
    // Emptying the file gives a held one a new start, even after it outgrew the buffer. replaced
    // is left alone and still tells the size from before the run.
    found.lost = false;
    found.disk_size = found.size = found.held_from = 0;
  } else {
    int64_t size = -1;
    if (!in_made_directory(preview, name)) {
      size = preview.parent->probe_output(preview.parent, name, kProbeCreate);
      // -2 is a refusal; -1 means the file can be made, and 0 or more is the size of the one it
      // replaces.
      if (size == -2) return -1;
    }
    item = add_item(preview, name, false, size);
    if (item < 0) return -1;
    PreviewItem& added = preview.items[item];
    added.disk_size = added.size = added.held_from = 0;
  }
  return open_item(preview, item, name, kAccessReadWrite);
}

uint16_t read(Platform* self, int16_t handle, void* dest, uint16_t count) {
  Preview& preview = preview_of(self);
  PreviewHandle* h = handle_of(preview, handle);
  if (h == nullptr) return 0;
  if (!h->item_handle)
    return preview.parent->read(preview.parent, h->parent_handle, dest, count);
  if (h->access == kAccessWrite) return 0;
  PreviewItem& item = preview.items[h->item];
  if (h->position >= item.size) return 0;
  // Cannot wrap: seek and write keep positions within kOffsetLimit, and count adds at most 65535.
  uint32_t end = h->position + count;
  if (end > item.size) end = item.size;
  uint8_t* out = static_cast<uint8_t*>(dest);
  uint32_t at = h->position;
  // With bytes held from 900 and a size of 1100, reading 300 at 850 is clipped to end at 1100: 50
  // bytes come from the disk, 200 from the buffer, and 250 is returned.
  if (at < item.held_from) {
    const uint32_t to = end < item.held_from ? end : item.held_from;
    if (!read_unheld(preview, *h, at, to, out)) return 0;
    out += to - at;
    at = to;
  }
  if (at < end) {
    if (!item.held || item.lost) {
      report_not_kept(preview, item);
      // Ends as a short read: bytes already copied from below held_from still count, and the
      // position stops after them.
      end = at;
    } else {
      std::memcpy(out, preview.held + item.held_at + (at - item.held_from),
                  end - at);
    }
  }
  const uint16_t delivered = static_cast<uint16_t>(end - h->position);
  h->position = end;
  return delivered;
}

uint16_t write(Platform* self, int16_t handle, const void* src,
               uint16_t count) {
  Preview& preview = preview_of(self);
  PreviewHandle* h = handle_of(preview, handle);
  // A handle passed on to the parent was opened for reading only, so it takes no writes.
  if (h == nullptr || !h->item_handle || h->access == kAccessRead) return 0;
  PreviewItem& item = preview.items[h->item];
  // Compared by subtraction, so that the sum below cannot overflow.
  if (count > static_cast<uint32_t>(kOffsetLimit) - h->position) return 0;
  const uint32_t end = h->position + count;
  if (item.held && !item.lost) {
    if (hold_range(preview, *h, h->position, end)) {
      std::memcpy(preview.held + item.held_at + (h->position - item.held_from),
                  src, count);
    } else {
      // From here on only the size is counted. The write still succeeds, and lost keeps this
      // branch from being entered again until create empties the file.
      release_held(preview, item);
      item.lost = true;
      report(
          preview, item.name,
          " is larger than the dry run keeps; a run may differ from here\r\n");
    }
  }
  if (end > item.size) item.size = end;
  h->position = end;
  return count;
}

int32_t seek(Platform* self, int16_t handle, uint32_t offset) {
  Preview& preview = preview_of(self);
  PreviewHandle* h = handle_of(preview, handle);
  if (h == nullptr) return -1;
  if (!h->item_handle)
    return preview.parent->seek(preview.parent, h->parent_handle, offset);
  if (offset > static_cast<uint32_t>(kOffsetLimit)) return -1;
  // May lie beyond the end: a read there gives 0, and a write there has the gap filled with zeros
  // if the file is held.
  h->position = offset;
  return static_cast<int32_t>(offset);
}

int16_t close(Platform* self, int16_t handle) {
  Preview& preview = preview_of(self);
  PreviewHandle* h = handle_of(preview, handle);
  if (h == nullptr) return 0;
  h->open = false;
  if (h->parent_handle < 0) return 1;
  const int16_t closed =
      preview.parent->close(preview.parent, h->parent_handle);
  // An item's parent handle only serves reads made here, so how its close went is not passed on;
  // for an untouched file it is the run's own result.
  return h->item_handle ? 1 : closed;
}

int16_t attributes(Platform* self, const char* name) {
  Preview& preview = preview_of(self);
  const int16_t item = find_item(preview, name);
  if (item >= 0) {
    if (preview.items[item].directory) return kAttributeDirectory;
    // A file that was on disk keeps its bits; a new one has none.
    if (preview.items[item].replaced >= 0)
      return preview.parent->attributes(preview.parent, name);
    return 0;
  }
  if (in_made_directory(preview, name)) return -1;
  return preview.parent->attributes(preview.parent, name);
}

int16_t make_directory(Platform* self, const char* name) {
  Preview& preview = preview_of(self);
  if (find_item(preview, name) >= 0) return -1;
  // Only -1, nothing there and free to be made, lets it go on. Inside a made directory the parent
  // is not asked, since it would find the path missing.
  if (!in_made_directory(preview, name) &&
      preview.parent->probe_output(preview.parent, name, kProbeDirectory) != -1)
    return -1;
  return add_item(preview, name, true, -1) < 0 ? -1 : 0;
}

char option_character(Platform* self) {
  return parent_of(self)->option_character(parent_of(self));
}

int16_t same_file(Platform* self, const char* a, const char* b) {
  Preview& preview = preview_of(self);
  const int16_t a_item = find_item(preview, a);
  // The test for 0 or more matters: two names without items both give -1 and would otherwise count
  // as one file.
  if (a_item >= 0 && a_item == find_item(preview, b)) return 1;
  if (exists_only_here(preview, a) || exists_only_here(preview, b)) {
    // What exists only here is no other file; a name in a directory made
    // here without an item does not exist at all.
    return 0;
  }
  return preview.parent->same_file(preview.parent, a, b);
}

void exit_program(Platform* self, int code) {
  Preview& preview = preview_of(self);
  // The report's own output could end the run again (a closed terminal).
  if (!preview.exiting && preview.at_exit != nullptr) {
    // Set before the call, so an exit from within at_exit goes straight to the parent's.
    preview.exiting = true;
    preview.at_exit(preview, code);
  }
  preview.parent->exit(preview.parent, code);
}

// A directory made here is this run's alone.
int16_t lock_output_directory(Platform* self, const char* output_prefix) {
  Preview& preview = preview_of(self);
  const int16_t item = find_item(preview, output_prefix);
  if (output_prefix[0] != '\0' && item >= 0 && preview.items[item].directory)
    return 0;
  // Tests for the lock instead of taking it, because taking it would make a file.
  return preview.parent->test_output_directory_lock(preview.parent,
                                                    output_prefix);
}

int64_t probe_output(Platform* self, const char* name, uint8_t intent) {
  Preview& preview = preview_of(self);
  const int16_t item = find_item(preview, name);
  const bool makes = intent == kProbeCreate || intent == kProbeDirectory;
  if (item >= 0)
    return preview.items[item].directory || intent == kProbeDirectory
               ? -2
               : preview.items[item].size;
  // Nothing exists at such a name: it can be made (-1) but not opened (-2).
  if (in_made_directory(preview, name)) return makes ? -1 : -2;
  return preview.parent->probe_output(preview.parent, name, intent);
}

// A directory made here takes the room of the one that holds it.
int64_t free_space(Platform* self, const char* directory) {
  Preview& preview = preview_of(self);
  char on_disk[kPreviewNameSize];
  size_t length = std::strlen(directory);
  if (length >= sizeof on_disk) return -1;
  std::memcpy(on_disk, directory, length + 1);
  for (;;) {
    // Climbs until a directory the run did not make: "NEW/SUB/" becomes "NEW/" and then "", which
    // goes to the parent as the prefix of the current directory.
    const int16_t item = find_item(preview, on_disk);
    if (on_disk[0] == '\0' || item < 0 || !preview.items[item].directory) break;
    length = directory_length(on_disk);
    on_disk[length] = '\0';
  }
  return preview.parent->free_space(preview.parent, on_disk);
}

}  // namespace

void preview_init(Preview& preview, Platform* parent,
                  const char* const* held_names, uint16_t held_name_count,
                  PreviewExit at_exit) {
  // Filled by position, so the order must match Platform's members. lock_output_directory stands
  // for both taking and testing the lock, as a dry run only tests.
  preview.base = Platform{console_out,  key_in,         error_out,
                          open,         create,         read,
                          write,        seek,           close,
                          attributes,   make_directory, option_character,
                          same_file,    exit_program,   lock_output_directory,
                          probe_output, free_space,     lock_output_directory,
                          flush_console};
  preview.parent = parent;
  // The array is not copied; it and its strings must outlive the preview.
  preview.held_names = held_names;
  preview.held_name_count = held_name_count;
  preview.at_exit = at_exit;
  preview.exiting = false;
  preview.told_full = false;
  preview.item_count = 0;
  // Clearing open is enough, since take_handle overwrites the whole slot, just as add_item fills
  // in an item when it is added.
  for (PreviewHandle& h : preview.handles) h.open = false;
  preview.held_used = 0;
}

}  // namespace pelk
