// Looking up a name ignoring case. The spelling in upper case, when it
// exists, is the first match in byte order (an upper-case letter sorts
// before its lower-case one), so one look at it settles most names. Else the
// first lookup in a directory reads its whole listing into an index: a hash
// table of the names folded to upper case, each key holding the spelling
// that comes first in byte order. Later lookups there cost one probe while
// the directory is the same one, unchanged since (its identity and times),
// and the program has made nothing in it that it did not add (a name made
// right after the lookup that found it missing is added, and the directory's
// new times taken: a change by another process in between goes unseen, as
// one within the file system's clock tick always has). So a directory of any
// size is read once, however many names are looked up in it.
//
// The index holds each name of up to kLongestIndexed bytes once (a length
// byte, the name, its terminator) and a table of four-byte slots, two to
// four for each name, so it takes under 64 bytes an entry; it is let go when
// the directory changes or its place is needed. Longer names are
// only counted: a lookup of such a name reads the directory again when it
// holds any, and finds nothing at once when it holds none.
#include <dirent.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/ascii.h"
#include "platform/posix_files.h"

namespace pelk::posix {

namespace {

constexpr int kListingCount = 8;
constexpr size_t kLongestIndexed = 40;
constexpr size_t kFirstNameRoom = 4096;

struct Listing {
  bool used;
  uint32_t last_use;
  dev_t device;
  ino_t inode;
  struct timespec modified;
  struct timespec changed;
  char* path;   // the directory's host path
  char* names;  // each a length byte, the name and its terminator
  size_t names_room;
  size_t names_used;
  uint32_t* slots;  // offset in names plus one; 0 is a free slot
  uint32_t slot_mask;
  uint32_t entries;     // names indexed, one per spelling
  bool has_long_names;  // entries too long to index exist
};

Listing listings[kListingCount];
uint32_t uses = 0;
// The listing the last lookup found current, and the use count then: a name
// the program makes right after that lookup is added to it.
Listing* checked = nullptr;
uint32_t checked_at = 0;
char checked_name[kLongestIndexed + 1];
size_t checked_length = 0;

void remember_checked(Listing* l, const char* name, size_t n) {
  checked = n <= kLongestIndexed ? l : nullptr;
  checked_at = uses;
  if (checked == nullptr) return;
  std::memcpy(checked_name, name, n);
  checked_length = n;
}

bool same_ignoring_case(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (to_upper(a[i]) != to_upper(b[i])) return false;
  return true;
}

bool same_time(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// FNV-1a of the name folded to upper case.
uint32_t hash_of(const char* name, size_t n) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < n; ++i)
    h = (h ^ static_cast<uint8_t>(to_upper(name[i]))) * 16777619u;
  return h;
}

void let_go(Listing& l) {
  std::free(l.path);
  std::free(l.names);
  std::free(l.slots);
  l = Listing{};
}

// Keeps entry as the best match so far when it matches and comes first.
void consider(const char* entry, const char* name, size_t n, char* found,
              bool& any) {
  if (std::strlen(entry) != n || !same_ignoring_case(entry, name, n)) return;
  if (any && std::strcmp(entry, found) >= 0) return;
  std::memcpy(found, entry, n + 1);
  any = true;
}

// The slot of the key of name[0..n): the one holding it, else the free one
// where it would go.
uint32_t* slot_for(const Listing& l, const char* name, size_t n) {
  uint32_t i = hash_of(name, n) & l.slot_mask;
  while (l.slots[i] != 0) {
    const char* entry = l.names + l.slots[i] - 1;
    if (static_cast<uint8_t>(entry[0]) == n &&
        same_ignoring_case(entry + 1, name, n))
      break;
    i = (i + 1) & l.slot_mask;
  }
  return &l.slots[i];
}

// Appends a name to the listing's names, growing them by half when full.
bool add_name(Listing& l, size_t& used, const char* name, size_t n) {
  if (used + n + 2 > l.names_room) {
    size_t room = l.names_room + l.names_room / 2;
    if (room < used + n + 2) room = used + n + 2;
    if (room > UINT32_MAX) return false;
    char* grown = static_cast<char*>(std::realloc(l.names, room));
    if (grown == nullptr) return false;
    l.names = grown;
    l.names_room = room;
  }
  l.names[used] = static_cast<char>(n);
  std::memcpy(l.names + used + 1, name, n + 1);
  used += n + 2;
  ++l.entries;
  return true;
}

// Puts the name at offset at of the names into the table. Of names with the
// same key, the first in byte order is held.
void index_name(Listing& l, size_t at) {
  const char* entry = l.names + at;
  uint32_t* slot = slot_for(l, entry + 1, static_cast<uint8_t>(entry[0]));
  if (*slot == 0 || std::strcmp(entry + 1, l.names + *slot) < 0)
    *slot = static_cast<uint32_t>(at + 1);
}

// The table over the names: at least twice as many slots as names, so that
// probes stay short.
bool build_table(Listing& l, size_t used) {
  uint32_t count = 16;
  while (count < 2 * static_cast<uint64_t>(l.entries)) {
    if (count > UINT32_MAX / 2) return false;
    count *= 2;
  }
  std::free(l.slots);
  l.slots = static_cast<uint32_t*>(std::calloc(count, sizeof(uint32_t)));
  if (l.slots == nullptr) return false;
  l.slot_mask = count - 1;
  for (size_t at = 0; at < used; at += static_cast<uint8_t>(l.names[at]) + 2)
    index_name(l, at);
  return true;
}

// Adds a name the program made; false when it could not be added.
bool add_made_name(Listing& l, const char* name, size_t n) {
  if (n > kLongestIndexed) {
    l.has_long_names = true;
    return true;
  }
  const size_t at = l.names_used;
  if (!add_name(l, l.names_used, name, n)) return false;
  if (2 * static_cast<uint64_t>(l.entries) > l.slot_mask + 1)
    return build_table(l, l.names_used);
  index_name(l, at);
  return true;
}

Listing* kept_listing(const char* directory, const struct stat& status) {
  for (Listing& l : listings) {
    if (!l.used || std::strcmp(l.path, directory) != 0) continue;
    if (l.device == status.st_dev && l.inode == status.st_ino &&
        same_time(l.modified, status.st_mtim) &&
        same_time(l.changed, status.st_ctim)) {
      l.last_use = ++uses;
      return &l;
    }
    let_go(l);
    return nullptr;
  }
  return nullptr;
}

// Reads the directory, finding the match as it goes, and keeps its index in
// a free entry, else in the one used least recently, when status is given
// and there is memory for it.
bool read_listing(const char* directory, const struct stat* status,
                  const char* name, size_t n, char* found) {
  DIR* dir = opendir(directory);
  if (dir == nullptr) return false;
  Listing* slot = nullptr;
  if (status != nullptr) {
    slot = &listings[0];
    for (Listing& l : listings)
      if (!l.used || (slot->used && l.last_use < slot->last_use)) slot = &l;
    let_go(*slot);
  }
  const size_t path_length = std::strlen(directory);
  bool keep = false;
  if (slot != nullptr) {
    slot->path = static_cast<char*>(std::malloc(path_length + 1));
    slot->names = static_cast<char*>(std::malloc(kFirstNameRoom));
    slot->names_room = kFirstNameRoom;
    keep = slot->path != nullptr && slot->names != nullptr;
  }
  size_t used = 0;
  bool any = false;
  while (const dirent* entry = readdir(dir)) {
    consider(entry->d_name, name, n, found, any);
    if (!keep) continue;
    const size_t length = std::strlen(entry->d_name);
    if (length > kLongestIndexed)
      slot->has_long_names = true;
    else
      keep = add_name(*slot, used, entry->d_name, length);
  }
  closedir(dir);
  if (keep && used < slot->names_room) {
    // The growth by half is given back: what stays is what the names need.
    if (char* fitted = static_cast<char*>(std::realloc(slot->names, used + 1)))
      slot->names = fitted, slot->names_room = used + 1;
  }
  keep = keep && build_table(*slot, used);
  if (keep) slot->names_used = used;
  if (slot != nullptr && !keep) let_go(*slot);
  if (keep) {
    std::memcpy(slot->path, directory, path_length + 1);
    slot->used = true;
    slot->last_use = ++uses;
    slot->device = status->st_dev;
    slot->inode = status->st_ino;
    slot->modified = status->st_mtim;
    slot->changed = status->st_ctim;
    remember_checked(slot, name, n);
  }
  return any;
}

}  // namespace

bool find_ignoring_case(const char* directory, const char* name, size_t n,
                        char* found) {
  char upper_path[PATH_MAX];
  const size_t length = std::strlen(directory);
  struct stat status;
  if (n <= NAME_MAX && length + n < sizeof upper_path) {
    std::memcpy(upper_path, directory, length);
    for (size_t i = 0; i < n; ++i) found[i] = to_upper(name[i]);
    found[n] = '\0';
    std::memcpy(upper_path + length, found, n + 1);
    if (std::memcmp(found, name, n) != 0 && lstat(upper_path, &status) == 0)
      return true;
  }

  if (directory[0] == '\0') directory = ".";
  if (stat(directory, &status) != 0)
    return read_listing(directory, nullptr, name, n, found);
  Listing* kept = kept_listing(directory, status);
  if (kept == nullptr) return read_listing(directory, &status, name, n, found);
  remember_checked(kept, name, n);
  if (n > kLongestIndexed)
    return kept->has_long_names &&
           read_listing(directory, nullptr, name, n, found);
  const uint32_t at = *slot_for(*kept, name, n);
  if (at == 0) return false;
  std::memcpy(found, kept->names + at, n + 1);
  return true;
}

void resolving_name() {
  checked = nullptr;
}

void forget_listings_of(const struct stat& directory) {
  for (Listing& l : listings)
    if (l.used && l.device == directory.st_dev && l.inode == directory.st_ino)
      let_go(l);
}

void made_entry(const char* path) {
  // The parent: the path without its last component and the slashes around.
  size_t end = std::strlen(path);
  while (end > 1 && path[end - 1] == '/') --end;
  const size_t name_end = end;
  while (end > 0 && path[end - 1] != '/') --end;
  const char* name = path + end;
  while (end > 1 && path[end - 1] == '/') --end;
  char parent[PATH_MAX];
  if (end == 0) {
    std::memcpy(parent, ".", 2);
  } else {
    std::memcpy(parent, path, end);
    parent[end] = '\0';
  }
  Listing* current = checked;
  const size_t n = name_end - static_cast<size_t>(name - path);
  const bool just_checked = current != nullptr && current->used &&
                            current->last_use == checked_at &&
                            uses == checked_at && n == checked_length &&
                            same_ignoring_case(name, checked_name, n);
  checked = nullptr;
  struct stat status;
  if (stat(parent, &status) != 0) {
    forget_listings();
    return;
  }
  // The listing found current by the lookup of this very name (it was not
  // there) now differs from the directory only by it: the name joins it.
  if (just_checked && current->device == status.st_dev &&
      current->inode == status.st_ino && add_made_name(*current, name, n)) {
    current->modified = status.st_mtim;
    current->changed = status.st_ctim;
    return;
  }
  forget_listings_of(status);
}

void forget_listings() {
  for (Listing& l : listings) let_go(l);
}

bool kept_listing_size(const char* directory, uint32_t& entries,
                       size_t& bytes) {
  if (directory[0] == '\0') directory = ".";
  for (const Listing& l : listings) {
    if (!l.used || std::strcmp(l.path, directory) != 0) continue;
    entries = l.entries;
    bytes = l.names_room + (static_cast<size_t>(l.slot_mask) + 1) * 4;
    return true;
  }
  return false;
}

}  // namespace pelk::posix
