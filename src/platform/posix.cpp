// The POSIX host: DOS file names (backslashes, drive letters, any case)
// mapped onto the host file system; the console is in posix_console.cpp.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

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
bool is_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
char upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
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
        found ? best[i] : (upper_when_new ? upper(name[i]) : name[i]);
  path.text[start + n] = '\0';
  return true;
}

// Gives false when the name names a missing drive or would not fit.
bool resolve(const char* name, bool upper_when_new, HostPath& path) {
  path.length = 0;
  path.text[0] = '\0';
  const char* rest = name;
  if (is_letter(name[0]) && name[1] == ':') {
    char variable[] = "PELK_DRIVE_?";
    variable[sizeof variable - 2] = upper(name[0]);
    const char* root = std::getenv(variable);
    if (root == nullptr || root[0] == '\0') return false;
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

int16_t open_resolved(const char* path, int flags, struct stat& status) {
  int fd;
  do {
    // Non-blocking only while opening, so that a FIFO cannot hang the open.
    fd = ::open(path, flags | O_NONBLOCK | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  if (fd > INT16_MAX || fstat(fd, &status) != 0 || S_ISDIR(status.st_mode) ||
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return -1;
  }
  return static_cast<int16_t>(fd);
}

int16_t host_open(Platform*, const char* name, uint8_t access) {
  int flags;
  switch (access) {
    case kAccessRead: flags = O_RDONLY; break;
    case kAccessWrite: flags = O_WRONLY; break;
    case kAccessReadWrite: flags = O_RDWR; break;
    default: return -1;
  }
  HostPath path;
  if (!resolve(name, false, path)) return -1;
  struct stat status;
  const int16_t handle = open_resolved(path.text, flags, status);
  if (handle >= 0) posix::handle_opened(handle, status, access != kAccessWrite);
  return handle;
}

int16_t host_create(Platform*, const char* name) {
  HostPath path;
  if (!resolve(name, true, path)) return -1;
  struct stat status;
  const int16_t handle =
      open_resolved(path.text, O_RDWR | O_CREAT | O_TRUNC, status);
  if (handle < 0) return -1;
  posix::forget_listings();
  posix::file_emptied(status);
  posix::handle_opened(handle, status, false);
  return handle;
}

}  // namespace

uint16_t posix::read_fully(int16_t handle, void* dest, uint16_t count) {
  uint8_t* p = static_cast<uint8_t*>(dest);
  uint16_t done = 0;
  while (done < count) {
    const ssize_t got = ::read(handle, p + done, count - done);
    if (got < 0 && errno == EINTR) continue;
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
  int32_t moved;
  if (posix::read_ahead_seek(handle, offset, moved)) return moved;
  const off_t at = lseek(handle, static_cast<off_t>(offset), SEEK_SET);
  if (at < 0 || at > INT32_MAX) return -1;
  return static_cast<int32_t>(at);
}

int16_t host_close(Platform*, int16_t handle) {
  if (handle < 0) return 0;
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
  posix::forget_listings();
  return 0;
}

char host_option_character(Platform*) {
  const char* value = std::getenv("SWITCHAR");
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

void host_exit(Platform*, int code) {
  posix::console_exit();
  std::exit(code);
}

Platform host = {
    posix::console_out, posix::key_in,       posix::error_out,
    host_open,          host_create,         host_read,
    host_write,         host_seek,           host_close,
    host_attributes,    host_make_directory, host_option_character,
    host_same_file,     host_exit,
};

}  // namespace

Platform* host_platform() {
  return &host;
}

}  // namespace pelk
