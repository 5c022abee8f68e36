// The POSIX host: DOS file names (backslashes, drive letters, any case)
// mapped onto the host file system; the console is in posix_console.cpp.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/ascii.h"
#include "platform/environment.h"
#include "platform/host_reports.h"
#include "platform/platform.h"
#include "platform/posix_console.h"
#include "platform/posix_files.h"

namespace pelk {

namespace {

// ---- DOS names on the host ----

struct HostPath {
  char text[PATH_MAX];
  size_t length;
  // Where text leads from: AT_FDCWD, or the output directory held open by
  // the lock, for a name right under the output prefix.
  int directory;
  int failure;  // the errno that stopped the lookup, 0 for none
};

bool is_separator(char c) {
  return c == '/' || c == '\\';
}

// "There is no such name", as against a name that could not be looked at.
bool is_missing(int error) {
  return error == ENOENT || error == ENOTDIR;
}

bool append(HostPath& path, const char* text, size_t n) {
  if (n >= sizeof path.text - path.length) {
    path.failure = ENAMETOOLONG;
    return false;
  }
  std::memcpy(path.text + path.length, text, n);
  path.length += n;
  path.text[path.length] = '\0';
  return true;
}

// The errno of a directory listing that failed during a lookup, or 0.
int listing_error = 0;

// Appends one component: its exact spelling when that exists, else the first
// entry in byte order that matches ignoring case, else as written; in upper
// case when upper_when_new, as DOS stores the names it makes (only the last
// component of a name can be missing and the create still succeed).
bool append_component(HostPath& path, const char* name, size_t n,
                      bool upper_when_new) {
  const size_t start = path.length;
  if (!append(path, name, n)) return false;
  struct stat status;
  if (lstat(path.text, &status) == 0) return true;
  if (!is_missing(errno)) {
    path.failure = errno;
    return false;
  }

  path.text[start] = '\0';
  char best[NAME_MAX + 1];
  listing_error = 0;
  const bool found = posix::find_ignoring_case(path.text, name, n, best);
  if (!found && listing_error != 0 && !is_missing(listing_error)) {
    path.failure = listing_error;
    return false;
  }
  for (size_t i = 0; i < n; ++i)
    path.text[start + i] =
        found ? best[i] : (upper_when_new ? to_upper(name[i]) : name[i]);
  path.text[start + n] = '\0';
  return true;
}

// Said once per letter: without it a missing drive looks like a missing file.
void report_unmapped_drive(Platform* self, char letter) {
  const char drive[] = {to_upper(letter), ':', '\0'};
  char after[] =
      " is not mapped; set PELK_DRIVE_? to the directory that holds it";
  *std::strchr(after, '?') = drive[0];
  reports::report(self, "drive ", drive, after);
}

// Gives false when the name names a missing drive, would not fit or could
// not be looked up (path.failure then says why).
bool resolve(Platform* self, const char* name, bool upper_when_new,
             HostPath& path) {
  posix::resolving_name();
  path.length = 0;
  path.text[0] = '\0';
  path.directory = AT_FDCWD;
  path.failure = 0;
  const char* rest = name;
  if (is_letter(name[0]) && name[1] == ':') {
    char variable[sizeof environment::kDriveVariable + 1];
    std::memcpy(variable, environment::kDriveVariable,
                sizeof environment::kDriveVariable - 1);
    variable[sizeof variable - 2] = to_upper(name[0]);
    variable[sizeof variable - 1] = '\0';
    const char* root = std::getenv(variable);
    if (root == nullptr || root[0] == '\0') {
      report_unmapped_drive(self, name[0]);
      return false;
    }
    if (!append(path, root, std::strlen(root))) return false;
    rest = name + 2;  // relative to the drive's root, with or without "\"
  } else if (is_separator(name[0])) {
    append(path, "/", 1);
  }
  while (*rest != '\0') {
    if (is_separator(*rest)) {
      ++rest;
      continue;
    }
    size_t n = 0;
    while (rest[n] != '\0' && !is_separator(rest[n])) ++n;
    if (path.length > 0 && path.text[path.length - 1] != '/' &&
        !append(path, "/", 1))
      return false;
    if (!append_component(path, rest, n, upper_when_new)) return false;
    rest += n;
  }
  const size_t name_length = std::strlen(name);
  const bool trailing = name_length > 0 && is_separator(name[name_length - 1]);
  if (trailing && path.length > 0 && path.text[path.length - 1] != '/')
    return append(path, "/", 1);
  return true;
}

// ---- The output directory ----

// Held open from the lock on, so that every output is made in the directory
// that was locked, whatever is renamed, linked or swapped on the way to it
// meanwhile: the path is walked once.
int output_directory = -1;
char output_prefix_held[PATH_MAX];
char output_directory_path[PATH_MAX];  // its host path when it was opened

// The first entry of the held directory that matches name ignoring case,
// read afresh: outputs are few.
bool find_in_output_directory(const char* name, char* found, int& error) {
  const int fd =
      openat(output_directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
  if (dir == nullptr) {
    error = errno;
    if (fd >= 0) ::close(fd);
    return false;
  }
  const size_t n = std::strlen(name);
  bool any = false;
  while (const dirent* entry = readdir(dir)) {
    if (std::strlen(entry->d_name) != n) continue;
    bool same = true;
    for (size_t i = 0; i < n && same; ++i)
      same = to_upper(entry->d_name[i]) == to_upper(name[i]);
    if (!same || (any && std::strcmp(entry->d_name, found) >= 0)) continue;
    std::memcpy(found, entry->d_name, n + 1);
    any = true;
  }
  closedir(dir);
  return any;
}

// A name right under the output prefix: its last part, looked up in the held
// directory as resolve looks up a part. False for any other name.
bool resolve_in_output_directory(const char* name, bool upper_when_new,
                                 HostPath& path) {
  if (output_directory < 0) return false;
  const size_t prefix_length = std::strlen(output_prefix_held);
  if (std::strncmp(name, output_prefix_held, prefix_length) != 0) return false;
  const char* rest = name + prefix_length;
  const size_t n = std::strlen(rest);
  // A drive letter names another directory.
  if (is_letter(rest[0]) && rest[1] == ':') return false;
  if (n == 0 || n > NAME_MAX || std::strcmp(rest, ".") == 0 ||
      std::strcmp(rest, "..") == 0)
    return false;
  for (size_t i = 0; i < n; ++i)
    if (is_separator(rest[i])) return false;
  path.directory = output_directory;
  path.failure = 0;
  path.length = n;
  std::memcpy(path.text, rest, n + 1);
  struct stat status;
  if (fstatat(output_directory, rest, &status, AT_SYMLINK_NOFOLLOW) == 0)
    return true;
  if (!is_missing(errno)) {
    path.failure = errno;
    return true;
  }
  char spelled[NAME_MAX + 1];
  for (size_t i = 0; i < n; ++i) spelled[i] = to_upper(rest[i]);
  spelled[n] = '\0';
  if (std::strcmp(spelled, rest) != 0 &&
      fstatat(output_directory, spelled, &status, AT_SYMLINK_NOFOLLOW) == 0) {
    std::memcpy(path.text, spelled, n + 1);
    return true;
  }
  int error = 0;
  if (find_in_output_directory(rest, spelled, error))
    std::memcpy(path.text, spelled, n + 1);
  else if (error != 0 && !is_missing(error))
    path.failure = error;
  else if (upper_when_new)
    for (size_t i = 0; i < n; ++i) path.text[i] = to_upper(rest[i]);
  return true;
}

// The program made the entry at path: the listings kept for lookups by name
// hear of it.
void made_in(const HostPath& path) {
  if (path.directory == AT_FDCWD) {
    posix::made_entry(path.text);
    return;
  }
  char full[PATH_MAX];
  if (std::snprintf(full, sizeof full, "%s%s", output_directory_path,
                    path.text) < static_cast<int>(sizeof full))
    posix::made_entry(full);
  else
    posix::forget_listings();
}

// Where a name leads; false, with path.failure set or the report made, when
// it leads nowhere that can be used.
bool locate(Platform* self, const char* name, bool upper_when_new,
            HostPath& path) {
  if (resolve_in_output_directory(name, upper_when_new, path))
    return path.failure == 0;
  return resolve(self, name, upper_when_new, path);
}

// An open, create or attribute query that failed for a reason other than a
// missing name is said: otherwise an unreadable file looks like none at all.
void report_not_opened(Platform* self, const char* name, int error) {
  if (error == 0 || is_missing(error)) return;
  char after[160];
  std::snprintf(after, sizeof after, "%s%s", reports::kNotOpened,
                std::strerror(error));
  reports::report(self, "", name, after);
}

// ---- The files the run reads ----

// Every file open for reading, by identity, with its permission bits: an
// output is never made on one of them, and never more readable than those
// open while it is made. More entries than the file layer has handles.
struct Input {
  int16_t handle;  // -1 when free
  dev_t device;
  ino_t inode;
  mode_t mode;
};
constexpr int kInputsKept = 64;
Input inputs[kInputsKept];
bool inputs_ready = false;

Input* input_of(int16_t handle) {
  if (!inputs_ready) {
    for (Input& input : inputs) input.handle = -1;
    inputs_ready = true;
  }
  for (Input& input : inputs)
    if (input.handle == handle) return &input;
  return nullptr;
}

bool is_an_input(const struct stat& status) {
  input_of(-1);  // readies the table
  for (const Input& input : inputs)
    if (input.handle >= 0 && input.device == status.st_dev &&
        input.inode == status.st_ino)
      return true;
  return false;
}

// The handles open for writing. Those of files this run made new are
// narrowed by every input opened while they are open: an output is made
// from what is read while it is written, or just before. "Just before" is
// every input opened since a handle that wrote was last closed, which ends
// the making of one output (the caller records are made from USER.BBS, read
// once CALLER.SYS is made; PELK.SYS from SYSTEM.BBS, read and closed
// before it).
struct Writer {
  int16_t handle;  // -1 when free
  bool made;
  mode_t mode;  // of a file made new
};
constexpr int kWritersKept = 32;  // more than the file layer has handles
Writer writers[kWritersKept];
bool writers_ready = false;
mode_t read_since_written = 0777;

Writer* writer_of(int16_t handle) {
  if (!writers_ready) {
    for (Writer& w : writers) w.handle = -1;
    writers_ready = true;
  }
  for (Writer& w : writers)
    if (w.handle == handle) return &w;
  return nullptr;
}

void narrow(Writer& w, mode_t mode) {
  const mode_t narrowed = w.mode & mode;
  if (w.made && narrowed != w.mode && fchmod(w.handle, narrowed) == 0)
    w.mode = narrowed;
}

// Gives false when the input cannot be kept track of; it is not used then.
bool input_opened(int16_t handle, const struct stat& status) {
  Input* slot = input_of(-1);
  if (slot == nullptr) return false;
  const mode_t mode = status.st_mode & 0777;
  *slot = Input{handle, status.st_dev, status.st_ino, mode};
  read_since_written &= mode;
  writer_of(-1);  // readies the table
  for (Writer& w : writers)
    if (w.handle >= 0) narrow(w, mode);
  return true;
}

// The permission bits of the inputs an output made now is made from.
mode_t made_from_mode() {
  input_of(-1);  // readies the table
  mode_t mode = read_since_written;
  for (const Input& input : inputs)
    if (input.handle >= 0) mode &= input.mode;
  return mode;
}

// Gives false when the writer cannot be kept track of; it is not used then.
bool writer_opened(int16_t handle, bool made, mode_t mode) {
  Writer* slot = writer_of(-1);
  if (slot == nullptr) return false;
  *slot = Writer{handle, made, mode};
  narrow(*slot, made_from_mode());
  return true;
}

void handle_closed(int16_t handle) {
  if (Input* input = input_of(handle)) input->handle = -1;
  if (Writer* w = writer_of(handle)) {
    w->handle = -1;
    read_since_written = 0777;
  }
}

// ---- Files and directories ----

// Why the converter may not use what is at a name; see platform.h.
enum Refusal : uint8_t { kUsable, kNotRegular, kLinked, kTooLarge, kInput };

struct Intent {
  int flags;      // access flags, with O_CREAT for a create
  bool writing;   // a link is refused
  bool emptying;  // a create: the size does not matter
};

Refusal refusal_of(const struct stat& status, const Intent& intent) {
  if (intent.writing && S_ISLNK(status.st_mode)) return kLinked;
  if (!S_ISREG(status.st_mode)) return kNotRegular;
  if (intent.writing && status.st_nlink > 1) return kLinked;
  // No rename, link or swap by another process may turn an output into a
  // file the run reads.
  if (intent.emptying && is_an_input(status)) return kInput;
  // The file layer's offsets are 32-bit and signed at the platform.
  if (!intent.emptying && status.st_size > INT32_MAX) return kTooLarge;
  return kUsable;
}

void report_refusal(Platform* self, const char* name, Refusal refusal) {
  const char* why = refusal == kLinked     ? reports::kLinked
                    : refusal == kTooLarge ? reports::kTooLarge
                    : refusal == kInput    ? reports::kAnInput
                                           : reports::kNotRegular;
  reports::report(self, "", name, why);
}

// Looked at before the open, so that no device or FIFO is ever opened and
// no link is followed for writing. Gives false when the open is not to be
// tried; a missing name is tried only by a create.
bool may_open(Platform* self, const char* name, const HostPath& path,
              const Intent& intent) {
  struct stat status;
  const int looked = fstatat(path.directory, path.text, &status,
                             intent.writing ? AT_SYMLINK_NOFOLLOW : 0);
  if (looked != 0) {
    const int error = errno;
    report_not_opened(self, name, error);
    return (intent.flags & O_CREAT) != 0 && error == ENOENT;
  }
  const Refusal refusal = refusal_of(status, intent);
  if (refusal != kUsable) report_refusal(self, name, refusal);
  return refusal == kUsable;
}

// Looks again at what was opened, since the name may have changed meanwhile,
// and only then empties a create. Gives false, with the file closed, when it
// is refused.
bool keep_opened(Platform* self, const char* name, int fd, const Intent& intent,
                 struct stat& status) {
  Refusal refusal = kUsable;
  bool kept = fd <= INT16_MAX && fstat(fd, &status) == 0;
  if (kept) refusal = refusal_of(status, intent);
  kept = kept && refusal == kUsable;
  // An empty file is left alone: emptying it again would make some file
  // systems (ext4) write the file out at its close.
  if (kept && intent.emptying && status.st_size != 0)
    kept = ftruncate(fd, 0) == 0;
  // Non-blocking was only for the open.
  kept = kept && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0;
  if (refusal != kUsable) report_refusal(self, name, refusal);
  if (!kept) ::close(fd);
  return kept;
}

int open_at(const HostPath& path, int flags) {
  int fd;
  do {
    fd = ::openat(path.directory, path.text, flags, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int16_t open_resolved(Platform* self, const char* name, const HostPath& path,
                      const Intent& intent, struct stat& status, bool& made) {
  made = false;
  if (!may_open(self, name, path, intent)) return -1;
  int flags = intent.flags | O_NONBLOCK | O_CLOEXEC;
  if (intent.writing) flags |= O_NOFOLLOW;
  int fd = -1;
  if ((flags & O_CREAT) != 0) {
    // Made new, or else opened as it is: nothing is emptied before the
    // checks of what was opened.
    fd = open_at(path, flags | O_EXCL);
    made = fd >= 0;
    if (fd < 0 && errno == EEXIST) fd = open_at(path, flags & ~O_CREAT);
  } else {
    fd = open_at(path, flags);
  }
  if (fd < 0) {
    // A link put there since it was looked at.
    if (errno == ELOOP && intent.writing)
      report_refusal(self, name, kLinked);
    else
      report_not_opened(self, name, errno);
    return -1;
  }
  // A file made here and then refused stays, empty: its name may lead
  // elsewhere by now.
  if (!keep_opened(self, name, fd, intent, status)) return -1;
  reports::remember_name(self, static_cast<int16_t>(fd), name);
  return static_cast<int16_t>(fd);
}

int16_t host_open(Platform* self, const char* name, uint8_t access) {
  Intent intent = {O_RDONLY, false, false};
  switch (access) {
    case kAccessRead: break;
    case kAccessWrite: intent = {O_WRONLY, true, false}; break;
    case kAccessReadWrite: intent = {O_RDWR, true, false}; break;
    default: return -1;
  }
  HostPath path;
  const bool found = access == kAccessRead ? resolve(self, name, false, path)
                                           : locate(self, name, false, path);
  if (!found) {
    report_not_opened(self, name, path.failure);
    return -1;
  }
  struct stat status;
  bool made;
  const int16_t handle = open_resolved(self, name, path, intent, status, made);
  if (handle < 0) return -1;
  const bool tracked = access == kAccessRead ? input_opened(handle, status)
                                             : writer_opened(handle, false, 0);
  if (!tracked) {
    reports::forget_name(self, handle);
    ::close(handle);
    return -1;
  }
  posix::handle_opened(handle, status, access != kAccessWrite);
  return handle;
}

int16_t host_create(Platform* self, const char* name) {
  HostPath path;
  if (!locate(self, name, true, path)) {
    report_not_opened(self, name, path.failure);
    return -1;
  }
  struct stat status;
  bool made;
  const int16_t handle = open_resolved(
      self, name, path, {O_RDWR | O_CREAT, true, true}, status, made);
  if (handle < 0) return -1;
  if (made) made_in(path);
  posix::file_emptied(status);
  posix::handle_opened(handle, status, false);
  // A file made new is no more readable than what it is made from; one that
  // was there keeps its mode.
  if (!writer_opened(handle, made, status.st_mode & 0777)) {
    reports::forget_name(self, handle);
    posix::handle_closing(handle);
    ::close(handle);
    return -1;
  }
  return handle;
}

}  // namespace

void posix::report_failure(Platform* self, int16_t handle, const char* what,
                           const char* reason) {
  const char* name = reports::name_of(self, handle);
  if (name == nullptr) return;
  char after[160];
  std::snprintf(after, sizeof after, "%s%s", what, reason);
  reports::report(self, "", name, after);
}

uint16_t posix::read_fully(Platform* self, int16_t handle, void* dest,
                           uint16_t count) {
  uint8_t* p = static_cast<uint8_t*>(dest);
  uint16_t done = 0;
  while (done < count) {
    const ssize_t got = ::read(handle, p + done, count - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno != EBADF)
      report_failure(self, handle, reports::kNotRead, std::strerror(errno));
    if (got <= 0) break;
    done = static_cast<uint16_t>(done + got);
  }
  return done;
}

void posix::listing_failed(int error) {
  listing_error = error;
}

uint16_t posix::copy_out(void* dest, const void* src, uint16_t count) {
  std::memcpy(dest, src, count);
  return count;
}

namespace {

int16_t host_close(Platform* self, int16_t handle) {
  if (handle < 0) return 0;
  reports::forget_name(self, handle);
  posix::handle_closing(handle);
  handle_closed(handle);
  return ::close(handle) == 0 ? 1 : 0;
}

int16_t host_attributes(Platform* self, const char* name) {
  HostPath path;
  struct stat status;
  if (!resolve(self, name, false, path)) {
    report_not_opened(self, name, path.failure);
    return -1;
  }
  if (stat(path.text, &status) != 0) {
    report_not_opened(self, name, errno);
    return -1;
  }
  return S_ISDIR(status.st_mode) ? kAttributeDirectory : 0;
}

int16_t host_make_directory(Platform* self, const char* name) {
  HostPath path;
  if (!resolve(self, name, false, path) || mkdir(path.text, 0777) != 0)
    return -1;
  posix::made_entry(path.text);
  return 0;
}

char host_option_character(Platform*) {
  const char* value = std::getenv(environment::kOptionCharacterVariable);
  return value != nullptr ? value[0] : '\0';
}

// The identity of what a name leads to: for a name the program has open, the
// file it opened, not what the name leads to now. A name that does not exist
// is a different file; any other failure to look at one leaves the question
// open.
int16_t stat_for_identity(Platform* self, const char* name, struct stat& info) {
  const int16_t handle = reports::handle_named(self, name);
  if (handle >= 0 && fstat(handle, &info) == 0) return 1;
  HostPath path;
  // A name too long for the host names no file there.
  if (!locate(self, name, false, path))
    return path.failure == 0 || path.failure == ENAMETOOLONG ||
                   is_missing(path.failure)
               ? 0
               : -1;
  if (fstatat(path.directory, path.text, &info, 0) == 0) return 1;
  return is_missing(errno) ? 0 : -1;
}

int16_t host_same_file(Platform* self, const char* a, const char* b) {
  struct stat first, second;
  const int16_t a_found = stat_for_identity(self, a, first);
  if (a_found != 1) return a_found;
  const int16_t b_found = stat_for_identity(self, b, second);
  if (b_found != 1) return b_found;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// ---- One converter per output directory ----

// The lock lives as long as the process: its descriptor is never closed, and
// the system lets go of it however the program ends. The same descriptor is
// the directory the outputs are made in.
int16_t host_lock_output_directory(Platform* self, const char* output_prefix) {
  char name[PATH_MAX];
  std::snprintf(name, sizeof name, "%s.", output_prefix);
  HostPath path;
  if (!resolve(self, name, false, path) ||
      std::strlen(output_prefix) >= sizeof output_prefix_held)
    return 0;
  int fd;
  do {
    fd = ::open(path.text, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return 0;
  int locked;
  do {
    locked = flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0 && errno == EWOULDBLOCK) {
    ::close(fd);
    reports::report_directory_held(self, output_prefix);
    return -1;
  }
  // Also without a lock (a file system without them) the outputs go where
  // the directory was when it was opened.
  if (output_directory >= 0) ::close(output_directory);
  output_directory = fd;
  std::strcpy(output_prefix_held, output_prefix);
  // The path less its "." (or "/."), for the listings' sake.
  path.text[path.length - 1] = '\0';
  std::strcpy(output_directory_path, path.text);
  return 0;
}

// ---- Looking without writing, for a dry run ----

// Whether this program may make entries in the directory that holds path.
bool may_add_to_directory_of(const char* path) {
  char directory[PATH_MAX];
  std::snprintf(directory, sizeof directory, "%s", path);
  size_t length = std::strlen(directory);
  while (length > 1 && directory[length - 1] == '/') directory[--length] = 0;
  char* slash = std::strrchr(directory, '/');
  if (slash == nullptr)
    std::strcpy(directory, ".");
  else
    slash[slash == directory ? 1 : 0] = '\0';
  return faccessat(AT_FDCWD, directory, W_OK | X_OK, AT_EACCESS) == 0;
}

int64_t host_probe_output(Platform* self, const char* name, uint8_t intent) {
  Intent wanted = {O_RDWR | O_CREAT, true, true};
  int needed = R_OK | W_OK;
  switch (intent) {
    case kAccessWrite: wanted = {O_WRONLY, true, false}, needed = W_OK; break;
    case kAccessReadWrite: wanted = {O_RDWR, true, false}; break;
    case kProbeCreate:
    case kProbeDirectory: break;
    default: return -2;
  }
  HostPath path;
  if (!resolve(self, name, false, path)) {
    if (intent != kProbeDirectory) report_not_opened(self, name, path.failure);
    return -2;
  }
  struct stat status;
  if (lstat(path.text, &status) != 0) {
    const int error = errno;
    const bool makes = intent == kProbeCreate || intent == kProbeDirectory;
    if (intent != kProbeDirectory) report_not_opened(self, name, error);
    if (!makes || error != ENOENT) return -2;
    return may_add_to_directory_of(path.text) ? -1 : -2;
  }
  if (intent == kProbeDirectory) return -2;
  const Refusal refusal = refusal_of(status, wanted);
  if (refusal != kUsable) {
    report_refusal(self, name, refusal);
    return -2;
  }
  if (faccessat(AT_FDCWD, path.text, needed, AT_EACCESS) != 0) return -2;
  return static_cast<int64_t>(status.st_size);
}

int64_t host_free_space(Platform* self, const char* directory) {
  char name[PATH_MAX];
  std::snprintf(name, sizeof name, "%s.", directory);
  HostPath path;
  struct statvfs figures;
  if (!resolve(self, name, false, path) || statvfs(path.text, &figures) != 0)
    return -1;
  const uint64_t bytes =
      static_cast<uint64_t>(figures.f_bavail) * figures.f_frsize;
  return bytes > INT64_MAX ? INT64_MAX : static_cast<int64_t>(bytes);
}

int16_t host_flush_console(Platform* self) {
  const int error = posix::console_flush();
  if (error == 0) return 1;
  reports::report(self, "standard output could not be written: ", "",
                  std::strerror(error));
  return 0;
}

void host_exit(Platform* self, int code) {
  posix::console_exit();
  std::exit(reports::exit_code(self, code));
}

reports::ReportTables<256, 32, 128, 32> report_tables;

constinit reports::HostInstance host = {
    {
        posix::console_out,
        posix::key_in,
        posix::error_out,
        host_open,
        host_create,
        posix::host_read,
        posix::host_write,
        posix::host_seek,
        host_close,
        host_attributes,
        host_make_directory,
        host_option_character,
        host_same_file,
        host_exit,
        host_lock_output_directory,
        host_probe_output,
        host_free_space,
        // flock writes nothing, so a dry run may take the lock itself.
        host_lock_output_directory,
        host_flush_console,
    },
    report_tables.memory(),
};

}  // namespace

Platform* host_platform() {
  static bool started = false;
  if (!started) {
    started = true;
    posix::console_start();
  }
  return &host.base;
}

}  // namespace pelk
