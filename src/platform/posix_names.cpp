// Looking up a name ignoring case. The spelling in upper case, when it
// exists, is the first match in byte order (an upper-case letter sorts
// before its lower-case one), so one look at it settles most names. Else
// the first lookup in a directory reads its whole listing; later ones search
// what was read while the directory is the same one, unchanged since (its
// identity and times), and the program has made no file or directory
// anywhere. A listing too large for the area is searched as it is read and
// not kept.
#include <dirent.h>

#include <climits>
#include <cstring>

#include "base/ascii.h"
#include "platform/posix_files.h"

namespace pelk::posix {

namespace {

constexpr int kListingCount = 8;
constexpr size_t kNameArea = 32768;  // paths and names of all listings kept

struct Listing {
  bool used;
  uint32_t last_use;
  dev_t device;
  ino_t inode;
  struct timespec modified;
  struct timespec changed;
  size_t path;   // offset in the area of the directory's path
  size_t names;  // offset of its names, each terminated, then an empty one
};

Listing listings[kListingCount];
char area[kNameArea];
size_t area_used = 0;
uint32_t uses = 0;

bool same_ignoring_case(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (to_upper(a[i]) != to_upper(b[i])) return false;
  return true;
}

bool same_time(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Keeps entry as the best match so far when it matches and comes first.
void consider(const char* entry, const char* name, size_t n, char* found,
              bool& any) {
  if (std::strlen(entry) != n || !same_ignoring_case(entry, name, n)) return;
  if (any && std::strcmp(entry, found) >= 0) return;
  std::memcpy(found, entry, n + 1);
  any = true;
}

bool append(size_t& at, const char* text, size_t length) {
  if (length + 1 > kNameArea - at) return false;
  std::memcpy(area + at, text, length + 1);
  at += length + 1;
  return true;
}

Listing* kept_listing(const char* directory, const struct stat& status) {
  for (Listing& l : listings) {
    if (!l.used || std::strcmp(area + l.path, directory) != 0) continue;
    if (l.device == status.st_dev && l.inode == status.st_ino &&
        same_time(l.modified, status.st_mtim) &&
        same_time(l.changed, status.st_ctim)) {
      l.last_use = ++uses;
      return &l;
    }
    l.used = false;  // its room comes back when the area is next emptied
    return nullptr;
  }
  return nullptr;
}

// Reads the directory, finding the match and keeping the listing if it fits.
bool read_listing(const char* directory, const struct stat* status,
                  const char* name, size_t n, char* found) {
  DIR* dir = opendir(directory);
  if (dir == nullptr) return false;
  // The free entry, else the one used least recently; its room in the area
  // comes back when the area is next emptied.
  Listing* slot = nullptr;
  if (status != nullptr) {
    slot = &listings[0];
    for (Listing& l : listings)
      if (!l.used || (slot->used && l.last_use < slot->last_use)) slot = &l;
    slot->used = false;
  }
  size_t at = area_used;
  bool keep = slot != nullptr && append(at, directory, std::strlen(directory));
  const size_t names = at;
  bool any = false;
  while (const dirent* entry = readdir(dir)) {
    consider(entry->d_name, name, n, found, any);
    keep = keep && append(at, entry->d_name, std::strlen(entry->d_name));
  }
  closedir(dir);
  keep = keep && append(at, "", 0);
  // Next time it may fit in an empty area.
  if (!keep && slot != nullptr && area_used > 0) forget_listings();
  if (keep) {
    *slot = Listing{true,
                    ++uses,
                    status->st_dev,
                    status->st_ino,
                    status->st_mtim,
                    status->st_ctim,
                    area_used,
                    names};
    area_used = at;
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
  const Listing* kept = kept_listing(directory, status);
  if (kept == nullptr) return read_listing(directory, &status, name, n, found);
  bool any = false;
  for (const char* entry = area + kept->names; *entry != '\0';
       entry += std::strlen(entry) + 1)
    consider(entry, name, n, found, any);
  return any;
}

void forget_listings() {
  for (Listing& l : listings) l.used = false;
  area_used = 0;
}

}  // namespace pelk::posix
