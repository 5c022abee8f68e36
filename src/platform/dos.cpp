// The DOS host: every file service is a DOS call on the name as given, since
// DOS itself resolves drives, case, backslashes and 8.3 names; the console is
// in dos_console.cpp.
#include <cstring>

#include "platform/dos_call.h"
#include "platform/dos_console.h"
#include "platform/host_reports.h"
#include "platform/platform.h"

namespace pelk {

namespace {

using dos::call_dos;
using dos::function;
using dos::offset_of;
using dos::Registers;

uint8_t dos_major_version() {
  Registers r = {function(dos::kGetVersion), 0, 0, 0, 0, 0};
  call_dos(r);
  return static_cast<uint8_t>(r.ax);  // 0 on DOS 1, which lacks the call
}

// ---- Reports ----

struct ErrorText {
  uint16_t code;
  const char* text;
};

// DOS's meaning of the error codes that an open, a create, an attribute
// query, a read or a move of the file pointer can give, the last after the
// operator answered Fail to the critical-error question.
constexpr ErrorText kErrorTexts[] = {
    {0x01, "Invalid function"},
    {0x02, "File not found"},
    {0x03, "Path not found"},
    {0x04, "Too many open files"},
    {0x05, "Access denied"},
    {0x06, "Invalid handle"},
    {0x0C, "Invalid access code"},
    {0x0F, "Invalid drive"},
    {0x13, "Disk is write-protected"},
    {0x15, "Drive not ready"},
    {0x17, "Data error"},
    {0x19, "Seek error"},
    {0x1B, "Sector not found"},
    {0x1D, "Write fault"},
    {0x1E, "Read fault"},
    {0x1F, "General failure"},
    {0x20, "Sharing violation"},
    {0x21, "Lock violation"},
    {0x53, "Failed at the critical-error question"},
};

// DOS's reason for an error code, in words where it is known, else as
// "DOS error N"; buffer holds the latter.
const char* reason_of(uint16_t error, char (&buffer)[16]) {
  for (const ErrorText& known : kErrorTexts)
    if (known.code == error) return known.text;
  char digits[6];
  size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + error % 10);
    error = static_cast<uint16_t>(error / 10);
  } while (error != 0);
  std::strcpy(buffer, "DOS error ");
  size_t used = std::strlen(buffer);
  while (count > 0) buffer[used++] = digits[--count];
  buffer[used] = '\0';
  return buffer;
}

// A failed transfer or move, unlike the end of a file, is said with the
// file's name and the reason.
void report_failure(Platform* self, int16_t handle, const char* what,
                    const char* reason) {
  const char* name = reports::name_of(self, handle);
  if (name == nullptr) return;
  char after[80];
  std::strcpy(after, what);
  std::strcpy(after + std::strlen(after), reason);  // fits: both are short
  reports::report(self, "", name, after);
}

void report_dos_failure(Platform* self, int16_t handle, const char* what,
                        uint16_t error) {
  char buffer[16];
  report_failure(self, handle, what, reason_of(error, buffer));
}

// ---- Files and directories ----

// Handles 0 to 4 are the standard devices, never a file of ours.
bool is_file_handle(int16_t handle) {
  return handle >= 5;
}

void close_handle(int16_t handle) {
  Registers r = {
      function(dos::kCloseHandle), static_cast<uint16_t>(handle), 0, 0, 0, 0};
  call_dos(r);
}

// An open, a create or an attribute query that DOS refused for a reason
// other than the name's not being there is said, so that a file that exists
// but cannot be reached is not taken for a missing one in silence.
void report_unreachable(Platform* self, const char* name, uint16_t error) {
  if (error == dos::kErrorFileNotFound || error == dos::kErrorPathNotFound ||
      error == dos::kErrorNoMoreFiles)
    return;
  char buffer[16];
  char after[64];
  std::strcpy(after, reports::kNotOpened);
  std::strcpy(after + std::strlen(after), reason_of(error, buffer));
  reports::report(self, "", name, after);
}

// The attribute query: the attributes, or -1 with the error in error.
int16_t query_attributes(const char* name, uint16_t& error) {
  Registers r = {function(dos::kFileAttributes), 0, 0, offset_of(name), 0, 0};
  if (call_dos(r)) {
    error = r.ax;
    return -1;
  }
  return static_cast<int16_t>(r.cx & 0xFF);
}

// The file's length, by moving its pointer to the end and back to the
// start; -1 when DOS will not.
int64_t file_length(int16_t handle) {
  Registers end = {function(dos::kMoveFilePointer, 2),
                   static_cast<uint16_t>(handle),
                   0,
                   0,
                   0,
                   0};
  if (call_dos(end)) return -1;
  Registers start = {function(dos::kMoveFilePointer, 0),
                     static_cast<uint16_t>(handle),
                     0,
                     0,
                     0,
                     0};
  if (call_dos(start)) return -1;
  return static_cast<int64_t>(static_cast<uint32_t>(end.dx) << 16 | end.ax);
}

// Only disk files: a device name such as CON, NUL or AUX opens a device,
// which is no file to convert and whose reading could wait forever, and a
// directory is none either. DOS has no links. A file to read must be below
// 2 GiB, as the file layer's offsets are. A handle among the standard ones
// (which only a program started with them closed could get) is given back
// too, since the calls below refuse it.
int16_t take_handle(Platform* self, Registers& r, bool failed, const char* name,
                    bool emptying) {
  if (failed) {
    const uint16_t error = r.ax;
    uint16_t query_error = 0;
    const int16_t attributes = query_attributes(name, query_error);
    if (attributes >= 0 && (attributes & kAttributeDirectory) != 0)
      reports::report(self, "", name, reports::kNotRegular);
    // DOS looks for a free handle before it looks for the name: an open
    // refused for want of one is of a missing file still when the name is
    // not there.
    else if (emptying || attributes >= 0)
      report_unreachable(self, name, error);
    else
      report_unreachable(self, name, query_error);
    return -1;
  }
  const int16_t handle = static_cast<int16_t>(r.ax);
  const int32_t info = dos::device_information(handle);
  const char* refusal = nullptr;
  if (info < 0 || (info & dos::kIsDevice) != 0)
    refusal = reports::kNotRegular;
  else if (!emptying && file_length(handle) > INT32_MAX)
    refusal = reports::kTooLarge;
  if (refusal == nullptr && is_file_handle(handle)) {
    reports::remember_name(self, handle, name);
    return handle;
  }
  close_handle(handle);
  if (refusal != nullptr) reports::report(self, "", name, refusal);
  return -1;
}

int16_t host_open(Platform* self, const char* name, uint8_t access) {
  if (access > kAccessReadWrite) return -1;
  Registers r = {function(dos::kOpenFile, access), 0, 0, offset_of(name), 0, 0};
  const bool failed = call_dos(r);
  return take_handle(self, r, failed, name, false);
}

int16_t host_create(Platform* self, const char* name) {
  // CX = 0: a file of normal attributes.
  Registers r = {function(dos::kCreateFile), 0, 0, offset_of(name), 0, 0};
  const bool failed = call_dos(r);
  return take_handle(self, r, failed, name, true);
}

uint16_t host_read(Platform* self, int16_t handle, void* dest, uint16_t count) {
  if (!is_file_handle(handle)) return 0;
  uint8_t* p = static_cast<uint8_t*>(dest);
  uint16_t done = 0;
  while (done < count) {
    Registers r = {function(dos::kReadHandle),
                   static_cast<uint16_t>(handle),
                   static_cast<uint16_t>(count - done),
                   offset_of(p + done),
                   0,
                   0};
    if (call_dos(r)) {
      report_dos_failure(self, handle, reports::kNotRead, r.ax);
      break;
    }
    if (r.ax == 0) break;
    done = static_cast<uint16_t>(done + r.ax);
  }
  return done;
}

uint16_t host_write(Platform*, int16_t handle, const void* src,
                    uint16_t count) {
  if (!is_file_handle(handle)) return 0;
  // A full disk takes what fits and says nothing more.
  return dos::write_handle(handle, src, count);
}

int32_t host_seek(Platform* self, int16_t handle, uint32_t offset) {
  if (!is_file_handle(handle)) return -1;
  if (offset > INT32_MAX) {
    report_failure(self, handle, reports::kNotPositioned, "beyond 2 GiB");
    return -1;
  }
  Registers r = {function(dos::kMoveFilePointer, 0),
                 static_cast<uint16_t>(handle),
                 static_cast<uint16_t>(offset >> 16),
                 static_cast<uint16_t>(offset),
                 0,
                 0};
  if (call_dos(r)) {
    report_dos_failure(self, handle, reports::kNotPositioned, r.ax);
    return -1;
  }
  const uint32_t at = static_cast<uint32_t>(r.dx) << 16 | r.ax;
  if (at > INT32_MAX) return -1;
  return static_cast<int32_t>(at);
}

int16_t host_close(Platform* self, int16_t handle) {
  if (!is_file_handle(handle)) return 0;
  reports::forget_name(self, handle);
  Registers r = {
      function(dos::kCloseHandle), static_cast<uint16_t>(handle), 0, 0, 0, 0};
  return call_dos(r) ? 0 : 1;
}

int16_t host_attributes(Platform* self, const char* name) {
  uint16_t error = 0;
  const int16_t attributes = query_attributes(name, error);
  if (attributes < 0) report_unreachable(self, name, error);
  return attributes;
}

// DOS's make-directory call refuses a trailing separator, which its other
// calls take: one is dropped, but never the root's (\ alone, or X:\).
int16_t host_make_directory(Platform*, const char* name) {
  char path[128];
  const size_t length = std::strlen(name);
  if (length >= sizeof path) return -1;
  std::strcpy(path, name);
  const bool is_root = length == 1 || (length == 3 && path[1] == ':');
  if (length > 0 && (path[length - 1] == '\\' || path[length - 1] == '/') &&
      !is_root)
    path[length - 1] = '\0';
  Registers r = {function(dos::kMakeDirectory), 0, 0, offset_of(path), 0, 0};
  return call_dos(r) ? -1 : 0;
}

char host_option_character(Platform*) {
  Registers r = {function(dos::kSwitchCharacter, 0), 0, 0, 0, 0, 0};
  call_dos(r);
  // A DOS without the call answers AL = FFh; its option character was "/".
  if ((r.ax & 0xFF) != 0) return '/';
  return static_cast<char>(r.dx & 0xFF);
}

// DOS's canonical form of a name: drive, full path from the root, upper
// case, 8.3 parts. False when DOS will not give it.
bool canonical_name(const char* name, char (&canonical)[128]) {
  Registers r = {function(dos::kCanonicalName), 0, 0, 0, offset_of(name),
                 offset_of(canonical)};
  return !call_dos(r);
}

int16_t host_same_file(Platform* self, const char* a, const char* b) {
  if (host_attributes(self, a) < 0 || host_attributes(self, b) < 0) return 0;
  if (dos_major_version() < 3) return -1;
  char first[128], second[128];
  if (!canonical_name(a, first) || !canonical_name(b, second)) return -1;
  return std::strcmp(first, second) == 0 ? 1 : 0;
}

// DOS runs one program at a time: no other converter can hold the
// directory meanwhile.
int16_t host_lock_output_directory(Platform*, const char*) {
  return 0;
}

// ---- Looking without writing ----

// Whether the directory that holds the name is there: a root or a drive
// always is. DOSBox answers "file not found", not "path not found", for a
// name in a missing directory, so the probe looks at the directory itself.
bool parent_exists(const char* name) {
  size_t end = 0;  // just past the last separator
  for (size_t i = 0; name[i] != '\0'; ++i)
    if (name[i] == '\\' || name[i] == '/' || (i == 1 && name[i] == ':'))
      end = i + 1;
  const bool drive = name[0] != '\0' && name[1] == ':';
  if (end == 0 || end == 1 || (drive && end <= 3)) return true;
  char parent[128];
  if (end > sizeof parent) return false;
  std::memcpy(parent, name, end - 1);
  parent[end - 1] = '\0';
  uint16_t error = 0;
  const int16_t attributes = query_attributes(parent, error);
  return attributes >= 0 && (attributes & kAttributeDirectory) != 0;
}

// The attribute query and the open that reads, with take_handle's checks
// and reports, and no handle kept.
int64_t host_probe_output(Platform* self, const char* name, uint8_t intent) {
  const bool makes = intent == kProbeCreate || intent == kProbeDirectory;
  uint16_t error = 0;
  const int16_t attributes = query_attributes(name, error);
  if (attributes < 0) {
    // Not there, in a directory that is: a create would make it.
    if (makes && error == dos::kErrorFileNotFound && parent_exists(name))
      return -1;
    if (intent != kProbeDirectory) report_unreachable(self, name, error);
    return -2;
  }
  if (intent == kProbeDirectory) return -2;
  if ((attributes & kAttributeDirectory) != 0) {
    reports::report(self, "", name, reports::kNotRegular);
    return -2;
  }
  Registers r = {function(dos::kOpenFile), 0, 0, offset_of(name), 0, 0};
  if (call_dos(r)) {
    report_unreachable(self, name, r.ax);
    return -2;
  }
  const int16_t handle = static_cast<int16_t>(r.ax);
  const int32_t info = dos::device_information(handle);
  const int64_t length = file_length(handle);
  close_handle(handle);
  const char* refusal = nullptr;
  if (info < 0 || (info & dos::kIsDevice) != 0)
    refusal = reports::kNotRegular;
  else if (intent != kProbeCreate && length > INT32_MAX)
    refusal = reports::kTooLarge;
  if (refusal != nullptr) reports::report(self, "", name, refusal);
  // A read-only file cannot be written.
  if (refusal != nullptr || length < 0 || (attributes & 1) != 0) return -2;
  return length;
}

// The free clusters of the drive that the directory names (or the current
// drive), in bytes.
int64_t host_free_space(Platform*, const char* directory) {
  uint16_t drive = 0;
  if (directory[0] != '\0' && directory[1] == ':')
    drive = static_cast<uint16_t>((directory[0] | 0x20) - 'a' + 1);
  Registers r = {function(dos::kGetFreeSpace), 0, 0, drive, 0, 0};
  call_dos(r);
  if (r.ax == 0xFFFF) return -1;
  return static_cast<int64_t>(static_cast<uint32_t>(r.ax) * r.bx * r.cx);
}

// Standard character output reports no failure: what went out cannot be
// told.
int16_t host_flush_console(Platform*) {
  return 1;
}

void host_exit(Platform* self, int code) {
  dos::terminate(static_cast<uint8_t>(reports::exit_code(self, code) & 0xFF));
}

// A .COM program holds code, data and stack in one 64 KB segment: fewer
// report lines are remembered, and names as long as DOS's own paths, for the
// file layer's slots and raw handles.
reports::ReportTables<176, 8, 96, 24> report_tables;

constinit reports::HostInstance host = {
    {
        dos::console_out,   dos::key_in,         dos::error_out,
        host_open,          host_create,         host_read,
        host_write,         host_seek,           host_close,
        host_attributes,    host_make_directory, host_option_character,
        host_same_file,     host_exit,           host_lock_output_directory,
        host_probe_output,  host_free_space,     host_lock_output_directory,
        host_flush_console,
    },
    report_tables.memory(),
};

// Start-up messages go out through the "$"-terminated text call, which
// every DOS has.
void print_dollar_text(const char* text) {
  Registers r = {function(dos::kDisplayText), 0, 0, offset_of(text), 0, 0};
  call_dos(r);
}

}  // namespace

Platform* host_platform() {
  return &host.base;
}

}  // namespace pelk

// Called by the runtime's entry before the bss is cleared: no static storage
// may be touched here. DOS 1 has no handle calls, and memory smaller than the
// program's 64 KB segment would put the stack on the program's own data.
extern "C" void pelk_dos_admit() {
  using namespace pelk;
  if (dos_major_version() < 2) {
    print_dollar_text("Pelk: DOS 2.0 or later is needed\r\n$");
    asm volatile("int $0x20");  // DOS 1 ends a program only this way
    __builtin_unreachable();
  }
  uint16_t segment;
  asm("movw %%cs, %0" : "=r"(segment));
  const uint16_t top = *reinterpret_cast<const volatile uint16_t*>(2);
  if (top < segment || top - segment < 0x1000) {
    print_dollar_text("Pelk: Not Enough memory\r\n$");
    dos::terminate(1);
  }
}
