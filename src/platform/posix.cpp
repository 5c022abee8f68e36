// The POSIX host: DOS file names (backslashes, drive letters, any case)
// mapped onto the host file system; the console is in posix_console.cpp.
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
};

bool is_separator(char c) {
  return c == '/' || c == '\\';
}

bool append(HostPath& path, const char* text, size_t n) {
  if (n >= sizeof path.text - path.length) return false;
  std::memcpy(path.text + path.length, text, n);
  path.length += n;
  path.text[path.length] = '\0';
  return true;
}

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

  path.text[start] = '\0';
  char best[NAME_MAX + 1];
  const bool found = posix::find_ignoring_case(path.text, name, n, best);
  for (size_t i = 0; i < n; ++i)
    path.text[start + i] =
        found ? best[i] : (upper_when_new ? to_upper(name[i]) : name[i]);
  path.text[start + n] = '\0';
  return true;
}

// Said once per letter: without it a missing drive looks like a missing file.
void report_unmapped_drive(char letter) {
  const char drive[] = {to_upper(letter), ':', '\0'};
  char after[] =
      " is not mapped; set PELK_DRIVE_? to the directory that holds it";
  *std::strchr(after, '?') = drive[0];
  reports::report(host_platform(), "drive ", drive, after);
}

// Gives false when the name names a missing drive or would not fit.
bool resolve(const char* name, bool upper_when_new, HostPath& path) {
  posix::resolving_name();
  path.length = 0;
  path.text[0] = '\0';
  const char* rest = name;
  if (is_letter(name[0]) && name[1] == ':') {
    char variable[sizeof environment::kDriveVariable + 1];
    std::memcpy(variable, environment::kDriveVariable,
                sizeof environment::kDriveVariable - 1);
    variable[sizeof variable - 2] = to_upper(name[0]);
    variable[sizeof variable - 1] = '\0';
    const char* root = std::getenv(variable);
    if (root == nullptr || root[0] == '\0') {
      report_unmapped_drive(name[0]);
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

// ---- Files and directories ----

// Why the converter may not use what is at a name; see platform.h.
enum Refusal : uint8_t { kUsable, kNotRegular, kLinked, kTooLarge };

struct Intent {
  int flags;      // access flags, with O_CREAT for a create
  bool writing;   // a link is refused
  bool emptying;  // a create: the size does not matter
};

Refusal refusal_of(const struct stat& status, const Intent& intent) {
  if (intent.writing && S_ISLNK(status.st_mode)) return kLinked;
  if (!S_ISREG(status.st_mode)) return kNotRegular;
  if (intent.writing && status.st_nlink > 1) return kLinked;
  // The file layer's offsets are 32-bit and signed at the platform.
  if (!intent.emptying && status.st_size > INT32_MAX) return kTooLarge;
  return kUsable;
}

void report_refusal(const char* name, Refusal refusal) {
  const char* why = refusal == kLinked     ? reports::kLinked
                    : refusal == kTooLarge ? reports::kTooLarge
                                           : reports::kNotRegular;
  reports::report(host_platform(), "", name, why);
}

// Looked at before the open, so that no device or FIFO is ever opened and
// no link is followed for writing. Gives false when the open is not to be
// tried; a missing name is tried only by a create.
bool may_open(const char* name, const char* path, const Intent& intent) {
  struct stat status;
  const int looked =
      intent.writing ? lstat(path, &status) : stat(path, &status);
  if (looked != 0) return (intent.flags & O_CREAT) != 0 && errno == ENOENT;
  const Refusal refusal = refusal_of(status, intent);
  if (refusal != kUsable) report_refusal(name, refusal);
  return refusal == kUsable;
}

// Looks again at what was opened, since the name may have changed meanwhile,
// and only then empties a create. Gives false, with the file closed, when it
// is refused.
bool keep_opened(const char* name, int fd, const Intent& intent,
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
  if (refusal != kUsable) report_refusal(name, refusal);
  if (!kept) ::close(fd);
  return kept;
}

int16_t open_resolved(const char* name, const char* path, const Intent& intent,
                      struct stat& status) {
  if (!may_open(name, path, intent)) return -1;
  int flags = intent.flags | O_NONBLOCK | O_CLOEXEC;
  if (intent.writing) flags |= O_NOFOLLOW;
  int fd;
  do {
    fd = ::open(path, flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // A link put there since it was looked at.
    if (errno == ELOOP && intent.writing) report_refusal(name, kLinked);
    return -1;
  }
  if (!keep_opened(name, fd, intent, status)) return -1;
  reports::remember_name(static_cast<int16_t>(fd), name);
  return static_cast<int16_t>(fd);
}

int16_t host_open(Platform*, const char* name, uint8_t access) {
  Intent intent = {O_RDONLY, false, false};
  switch (access) {
    case kAccessRead: break;
    case kAccessWrite: intent = {O_WRONLY, true, false}; break;
    case kAccessReadWrite: intent = {O_RDWR, true, false}; break;
    default: return -1;
  }
  HostPath path;
  if (!resolve(name, false, path)) return -1;
  struct stat status;
  const int16_t handle = open_resolved(name, path.text, intent, status);
  if (handle >= 0) posix::handle_opened(handle, status, access != kAccessWrite);
  return handle;
}

int16_t host_create(Platform*, const char* name) {
  HostPath path;
  if (!resolve(name, true, path)) return -1;
  struct stat status;
  const int16_t handle =
      open_resolved(name, path.text, {O_RDWR | O_CREAT, true, true}, status);
  if (handle < 0) return -1;
  posix::made_entry(path.text);
  posix::file_emptied(status);
  posix::handle_opened(handle, status, false);
  return handle;
}

// A failed transfer or move, unlike the end of a file, is said with the
// file's name; a handle the host did not open by name goes unreported.
void report_failure(int16_t handle, const char* what, const char* reason) {
  const char* name = reports::name_of(handle);
  if (name == nullptr) return;
  char after[160];
  std::snprintf(after, sizeof after, "%s%s", what, reason);
  reports::report(host_platform(), "", name, after);
}

}  // namespace

uint16_t posix::read_fully(int16_t handle, void* dest, uint16_t count) {
  uint8_t* p = static_cast<uint8_t*>(dest);
  uint16_t done = 0;
  while (done < count) {
    const ssize_t got = ::read(handle, p + done, count - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno != EBADF)
      report_failure(handle, reports::kNotRead, std::strerror(errno));
    if (got <= 0) break;
    done = static_cast<uint16_t>(done + got);
  }
  return done;
}

namespace {

uint16_t host_read(Platform*, int16_t handle, void* dest, uint16_t count) {
  if (handle < 0) return 0;
  uint16_t delivered;
  if (posix::read_ahead_read(handle, dest, count, delivered)) return delivered;
  return posix::read_fully(handle, dest, count);
}

uint16_t host_write(Platform*, int16_t handle, const void* src,
                    uint16_t count) {
  if (handle < 0 || !posix::before_write(handle)) return 0;
  const uint8_t* p = static_cast<const uint8_t*>(src);
  uint16_t done = 0;
  while (done < count) {
    const ssize_t put = ::write(handle, p + done, count - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    done = static_cast<uint16_t>(done + put);
  }
  posix::after_write(handle, done);
  return done;
}

int32_t host_seek(Platform*, int16_t handle, uint32_t offset) {
  if (handle < 0) return -1;
  if (offset > INT32_MAX) {
    report_failure(handle, reports::kNotPositioned, "beyond 2 GiB");
    return -1;
  }
  int32_t moved;
  if (posix::read_ahead_seek(handle, offset, moved)) return moved;
  const off_t at = lseek(handle, static_cast<off_t>(offset), SEEK_SET);
  if (at < 0 && errno != EBADF)
    report_failure(handle, reports::kNotPositioned, std::strerror(errno));
  if (at < 0) return -1;
  return static_cast<int32_t>(at);
}

int16_t host_close(Platform*, int16_t handle) {
  if (handle < 0) return 0;
  reports::forget_name(handle);
  posix::handle_closing(handle);
  return ::close(handle) == 0 ? 1 : 0;
}

int16_t host_attributes(Platform*, const char* name) {
  HostPath path;
  struct stat status;
  if (!resolve(name, false, path) || stat(path.text, &status) != 0) return -1;
  return S_ISDIR(status.st_mode) ? kAttributeDirectory : 0;
}

int16_t host_make_directory(Platform*, const char* name) {
  HostPath path;
  if (!resolve(name, false, path) || mkdir(path.text, 0777) != 0) return -1;
  posix::made_entry(path.text);
  return 0;
}

char host_option_character(Platform*) {
  const char* value = std::getenv(environment::kOptionCharacterVariable);
  return value != nullptr ? value[0] : '\0';
}

// A name that does not exist is a different file; any other failure to look
// at one leaves the question open.
int16_t stat_for_identity(const char* name, struct stat& info) {
  HostPath path;
  if (!resolve(name, false, path)) return 0;
  if (stat(path.text, &info) == 0) return 1;
  return (errno == ENOENT || errno == ENOTDIR) ? 0 : -1;
}

int16_t host_same_file(Platform*, const char* a, const char* b) {
  struct stat first, second;
  const int16_t a_found = stat_for_identity(a, first);
  if (a_found != 1) return a_found;
  const int16_t b_found = stat_for_identity(b, second);
  if (b_found != 1) return b_found;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// ---- One converter per output directory ----

// The lock lives as long as the process: its descriptor is never closed, and
// the system lets go of it however the program ends.
int output_directory_lock = -1;

int16_t host_lock_output_directory(Platform* self, const char* output_prefix) {
  char name[PATH_MAX];
  std::snprintf(name, sizeof name, "%s.", output_prefix);
  HostPath path;
  if (!resolve(name, false, path)) return 0;
  int fd;
  do {
    fd = ::open(path.text, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return 0;
  int locked;
  do {
    locked = flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked == 0) {
    if (output_directory_lock >= 0) ::close(output_directory_lock);
    output_directory_lock = fd;
    return 0;
  }
  const bool held_elsewhere = errno == EWOULDBLOCK;
  ::close(fd);
  if (!held_elsewhere) return 0;
  reports::report_directory_held(self, output_prefix);
  return -1;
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

int64_t host_probe_output(Platform*, const char* name, uint8_t intent) {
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
  if (!resolve(name, false, path)) return -2;
  struct stat status;
  if (lstat(path.text, &status) != 0) {
    const bool makes = intent == kProbeCreate || intent == kProbeDirectory;
    if (!makes || errno != ENOENT) return -2;
    return may_add_to_directory_of(path.text) ? -1 : -2;
  }
  if (intent == kProbeDirectory) return -2;
  const Refusal refusal = refusal_of(status, wanted);
  if (refusal != kUsable) {
    report_refusal(name, refusal);
    return -2;
  }
  if (faccessat(AT_FDCWD, path.text, needed, AT_EACCESS) != 0) return -2;
  return static_cast<int64_t>(status.st_size);
}

int64_t host_free_space(Platform*, const char* directory) {
  char name[PATH_MAX];
  std::snprintf(name, sizeof name, "%s.", directory);
  HostPath path;
  struct statvfs figures;
  if (!resolve(name, false, path) || statvfs(path.text, &figures) != 0)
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

void host_exit(Platform*, int code) {
  posix::console_exit();
  std::exit(code);
}

Platform host = {
    posix::console_out,
    posix::key_in,
    posix::error_out,
    host_open,
    host_create,
    host_read,
    host_write,
    host_seek,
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
};

}  // namespace

Platform* host_platform() {
  return &host;
}

}  // namespace pelk
