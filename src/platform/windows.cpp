// The Windows host: file names go to the system as they are, since it
// already takes "\" and "/", drive letters and any case, as DOS did; the
// console is in windows_console.cpp.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/ascii.h"
#include "platform/environment.h"
#include "platform/host_reports.h"
#include "platform/platform.h"
#include "platform/windows_console.h"

namespace pelk {

namespace {

// ---- Handles ----

// Numbers 0 to 4 were the standard devices on DOS; files start after them.
constexpr int16_t kFirstHandle = 5;
constexpr int16_t kHandleCount = 32;
HANDLE handles[kHandleCount];  // nullptr when free

HANDLE handle_of(int16_t number) {
  if (number < kFirstHandle || number >= kFirstHandle + kHandleCount)
    return nullptr;
  return handles[number - kFirstHandle];
}

// ---- What may be opened ----

// Why the converter may not use an opened file; see platform.h.
enum Refusal : uint8_t { kUsable, kNotRegular, kLinked, kTooLarge, kUnknown };

struct Intent {
  bool writing;   // a link is refused
  bool emptying;  // a create: the size does not matter, the file is emptied
};

// Only disk files: a device name such as CON or NUL, a pipe or a directory
// is no file to convert, and reading a device could wait forever.
Refusal refusal_of(HANDLE file, const Intent& intent) {
  if (GetFileType(file) != FILE_TYPE_DISK) return kNotRegular;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return kUnknown;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return kNotRegular;
  if (intent.writing &&
      ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
       info.nNumberOfLinks > 1))
    return kLinked;
  // The file layer's offsets are 32-bit and signed at the platform.
  if (!intent.emptying &&
      (info.nFileSizeHigh != 0 || info.nFileSizeLow > INT32_MAX))
    return kTooLarge;
  return kUsable;
}

void report_refusal(const char* name, Refusal refusal) {
  const char* why = refusal == kLinked       ? reports::kLinked
                    : refusal == kTooLarge   ? reports::kTooLarge
                    : refusal == kNotRegular ? reports::kNotRegular
                                             : nullptr;
  if (why != nullptr) reports::report(host_platform(), "", name, why);
}

// Keeps an opened file under a handle number, once it has passed the checks;
// a create's file is emptied only then.
int16_t take_handle(HANDLE file, const char* name, const Intent& intent) {
  if (file == INVALID_HANDLE_VALUE) {
    // A directory does not open at all without FILE_FLAG_BACKUP_SEMANTICS;
    // it is refused all the same, and said as on the other hosts.
    const DWORD attributes = GetFileAttributesA(name);
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      report_refusal(name, kNotRegular);
    return -1;
  }
  const Refusal refusal = refusal_of(file, intent);
  if (refusal == kUsable && (!intent.emptying || SetEndOfFile(file))) {
    for (int16_t i = 0; i < kHandleCount; ++i) {
      if (handles[i] != nullptr) continue;
      handles[i] = file;
      const int16_t number = static_cast<int16_t>(kFirstHandle + i);
      reports::remember_name(number, name);
      return number;
    }
  }
  report_refusal(name, refusal);
  CloseHandle(file);
  return -1;
}

// Other opens of the same file, ours included, stay possible as under DOS.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE;

// For writing, a link is opened itself rather than what it leads to, so
// that the checks see it.
DWORD flags_for(const Intent& intent) {
  return FILE_ATTRIBUTE_NORMAL |
         (intent.writing ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
}

// ---- Files and directories ----

int16_t host_open(Platform*, const char* name, uint8_t access) {
  DWORD wanted;
  switch (access) {
    case kAccessRead: wanted = GENERIC_READ; break;
    case kAccessWrite: wanted = GENERIC_WRITE; break;
    case kAccessReadWrite: wanted = GENERIC_READ | GENERIC_WRITE; break;
    default: return -1;
  }
  const Intent intent = {access != kAccessRead, false};
  // Without FILE_FLAG_BACKUP_SEMANTICS a directory does not open.
  return take_handle(CreateFileA(name, wanted, kShareAll, nullptr,
                                 OPEN_EXISTING, flags_for(intent), nullptr),
                     name, intent);
}

bool is_separator(char c) {
  return c == '\\' || c == '/' || c == ':';
}

int16_t host_create(Platform*, const char* name) {
  char spelled[MAX_PATH];
  const size_t length = std::strlen(name);
  if (length >= sizeof spelled) return -1;
  std::memcpy(spelled, name, length + 1);
  // An existing entry is emptied and keeps its spelling; a new file gets its
  // last component in upper case, as DOS stores the names it makes.
  if (GetFileAttributesA(name) == INVALID_FILE_ATTRIBUTES) {
    for (size_t i = length; i > 0 && !is_separator(spelled[i - 1]); --i)
      spelled[i - 1] = to_upper(spelled[i - 1]);
  }
  // Opened, not truncated: an existing file is emptied only once it has
  // passed the checks.
  const Intent intent = {true, true};
  return take_handle(
      CreateFileA(spelled, GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                  OPEN_ALWAYS, flags_for(intent), nullptr),
      name, intent);
}

// what followed by the system's reason for the error, in after.
void add_reason(char (&after)[200], const char* what, DWORD error) {
  const size_t lead = std::strlen(what);
  std::memcpy(after, what, lead + 1);
  DWORD n = FormatMessageA(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      error, 0, after + lead, static_cast<DWORD>(sizeof after - lead), nullptr);
  while (n > 0 && (after[lead + n - 1] == '\r' || after[lead + n - 1] == '\n' ||
                   after[lead + n - 1] == '.'))
    --n;
  if (n == 0) {
    after[lead] = '\0';
    std::strcat(after, "system error");
  } else {
    after[lead + n] = '\0';
  }
}

// A failed transfer or move, unlike the end of a file, is said with the
// file's name and the system's reason.
void report_failure(int16_t handle, const char* what, DWORD error) {
  const char* name = reports::name_of(handle);
  if (name == nullptr) return;
  char after[200];
  add_reason(after, what, error);
  reports::report(host_platform(), "", name, after);
}

uint16_t host_read(Platform*, int16_t handle, void* dest, uint16_t count) {
  const HANDLE file = handle_of(handle);
  if (file == nullptr) return 0;
  uint8_t* p = static_cast<uint8_t*>(dest);
  uint16_t done = 0;
  while (done < count) {
    DWORD got = 0;
    if (!ReadFile(file, p + done, count - done, &got, nullptr)) {
      // A handle opened for writing only is no input.
      const DWORD error = GetLastError();
      if (error != ERROR_ACCESS_DENIED && error != ERROR_HANDLE_EOF)
        report_failure(handle, reports::kNotRead, error);
      break;
    }
    if (got == 0) break;
    done = static_cast<uint16_t>(done + got);
  }
  return done;
}

uint16_t host_write(Platform*, int16_t handle, const void* src,
                    uint16_t count) {
  const HANDLE file = handle_of(handle);
  if (file == nullptr) return 0;
  const uint8_t* p = static_cast<const uint8_t*>(src);
  uint16_t done = 0;
  while (done < count) {
    DWORD put = 0;
    const BOOL ok = WriteFile(file, p + done, count - done, &put, nullptr);
    done = static_cast<uint16_t>(done + put);  // a refusal may come after some
    if (!ok || put == 0) break;
  }
  return done;
}

int32_t host_seek(Platform*, int16_t handle, uint32_t offset) {
  const HANDLE file = handle_of(handle);
  if (file == nullptr) return -1;
  if (offset > INT32_MAX) {
    report_failure(handle, reports::kNotPositioned, ERROR_NEGATIVE_SEEK);
    return -1;
  }
  LARGE_INTEGER to, at;
  to.QuadPart = offset;
  if (!SetFilePointerEx(file, to, &at, FILE_BEGIN)) {
    report_failure(handle, reports::kNotPositioned, GetLastError());
    return -1;
  }
  return static_cast<int32_t>(at.QuadPart);
}

int16_t host_close(Platform*, int16_t handle) {
  const HANDLE file = handle_of(handle);
  if (file == nullptr) return 0;
  handles[handle - kFirstHandle] = nullptr;
  reports::forget_name(handle);
  return CloseHandle(file) ? 1 : 0;
}

int16_t host_attributes(Platform*, const char* name) {
  const DWORD attributes = GetFileAttributesA(name);
  if (attributes == INVALID_FILE_ATTRIBUTES) return -1;
  // The bits DOS knew: read-only, hidden, system, directory, archive.
  return static_cast<int16_t>(attributes & 0x37);
}

int16_t host_make_directory(Platform*, const char* name) {
  return CreateDirectoryA(name, nullptr) ? 0 : -1;
}

constexpr size_t kSwitcharLength =
    sizeof environment::kOptionCharacterVariable - 1;

// "SWITCHAR=", in any case.
bool is_switchar_entry(const char* entry) {
  for (size_t i = 0; i < kSwitcharLength; ++i)
    if (to_upper(entry[i]) != environment::kOptionCharacterVariable[i])
      return false;
  return entry[kSwitcharLength] == '=';
}

// Read from the process environment at every call, whatever its length.
char host_option_character(Platform*) {
  char* block = GetEnvironmentStringsA();
  char option = '/';
  for (const char* entry = block; entry != nullptr && *entry != '\0';
       entry += std::strlen(entry) + 1) {
    if (!is_switchar_entry(entry)) continue;
    if (entry[kSwitcharLength + 1] != '\0') option = entry[kSwitcharLength + 1];
    break;
  }
  if (block != nullptr) FreeEnvironmentStringsA(block);
  return option;
}

// Volume and file index name a file whatever the spelling that reached it.
// 1 with the identity, 0 when the name does not exist, -1 when it cannot be
// looked at.
int16_t identity_of(const char* name, BY_HANDLE_FILE_INFORMATION& info) {
  const HANDLE file =
      CreateFileA(name, 0, kShareAll | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
               ? 0
               : -1;
  }
  const BOOL ok = GetFileInformationByHandle(file, &info);
  CloseHandle(file);
  return ok != 0 ? 1 : -1;
}

int16_t host_same_file(Platform*, const char* a, const char* b) {
  BY_HANDLE_FILE_INFORMATION first, second;
  const int16_t a_found = identity_of(a, first);
  if (a_found != 1) return a_found;
  const int16_t b_found = identity_of(b, second);
  if (b_found != 1) return b_found;
  return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

// ---- One converter per output directory ----

// A lock file in the directory, opened with no sharing at all: a second
// converter's open of it is refused. Nobody else opens it, and it goes when
// the last handle does, however the program ends.
constexpr char kLockName[] = "PELKCONV.LCK";
HANDLE output_directory_lock = INVALID_HANDLE_VALUE;

int16_t host_lock_output_directory(Platform* self, const char* output_prefix) {
  char name[MAX_PATH];
  const size_t length = std::strlen(output_prefix);
  if (length + sizeof kLockName > sizeof name) return 0;
  std::memcpy(name, output_prefix, length);
  std::memcpy(name + length, kLockName, sizeof kLockName);
  const HANDLE lock =
      CreateFileA(name, GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                  FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (lock != INVALID_HANDLE_VALUE) {
    if (output_directory_lock != INVALID_HANDLE_VALUE)
      CloseHandle(output_directory_lock);
    output_directory_lock = lock;
    return 0;
  }
  if (GetLastError() != ERROR_SHARING_VIOLATION) return 0;
  reports::report_directory_held(self, output_prefix);
  return -1;
}

// Whether a second converter holds the lock file, without making one: an
// existing lock file opened by another converter refuses any other open.
int16_t host_test_output_directory_lock(Platform* self,
                                        const char* output_prefix) {
  char name[MAX_PATH];
  const size_t length = std::strlen(output_prefix);
  if (length + sizeof kLockName > sizeof name) return 0;
  std::memcpy(name, output_prefix, length);
  std::memcpy(name + length, kLockName, sizeof kLockName);
  const HANDLE lock = CreateFileA(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (lock != INVALID_HANDLE_VALUE) {
    CloseHandle(lock);
    return 0;
  }
  if (GetLastError() != ERROR_SHARING_VIOLATION) return 0;
  reports::report_directory_held(self, output_prefix);
  return -1;
}

// ---- Looking without writing, for a dry run ----

// A missing name is taken as one the create could make: whether the
// directory's access list allows it is not known before trying.
int64_t host_probe_output(Platform*, const char* name, uint8_t intent) {
  const DWORD attributes = GetFileAttributesA(name);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const bool makes = intent == kProbeCreate || intent == kProbeDirectory;
    return makes && GetLastError() == ERROR_FILE_NOT_FOUND ? -1 : -2;
  }
  if (intent == kProbeDirectory) return -2;
  if (intent != kAccessWrite && intent != kAccessReadWrite &&
      intent != kProbeCreate)
    return -2;
  const Intent wanted = {true, intent == kProbeCreate};
  const HANDLE file =
      CreateFileA(name, FILE_READ_ATTRIBUTES, kShareAll | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, flags_for(wanted), nullptr);
  if (file == INVALID_HANDLE_VALUE) return -2;
  const Refusal refusal = refusal_of(file, wanted);
  LARGE_INTEGER size;
  const BOOL sized = GetFileSizeEx(file, &size);
  CloseHandle(file);
  if (refusal != kUsable) {
    report_refusal(name, refusal);
    return -2;
  }
  if (!sized || (attributes & FILE_ATTRIBUTE_READONLY) != 0) return -2;
  return size.QuadPart;
}

int64_t host_free_space(Platform*, const char* directory) {
  ULARGE_INTEGER available;
  const char* at = directory[0] != '\0' ? directory : ".\\";
  if (!GetDiskFreeSpaceExA(at, &available, nullptr, nullptr)) return -1;
  return available.QuadPart > INT64_MAX
             ? INT64_MAX
             : static_cast<int64_t>(available.QuadPart);
}

int16_t host_flush_console(Platform* self) {
  const DWORD error = windows::console_flush();
  if (error == 0) return 1;
  char reason[200];
  add_reason(reason, "", error);
  reports::report(self, "standard output could not be written: ", "", reason);
  return 0;
}

void host_exit(Platform*, int code) {
  windows::console_exit();
  std::exit(code);
}

Platform host = {
    windows::console_out,
    windows::key_in,
    windows::error_out,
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
    host_test_output_directory_lock,
    host_flush_console,
};

}  // namespace

Platform* host_platform() {
  // The names that v11 files hold and that the console delivers are in the
  // OEM code page, as on DOS; the file services take them in it too.
  SetFileApisToOEM();
  return &host;
}

}  // namespace pelk
