// The Windows host. Console on the standard handles, bytes unchanged in both
// directions; file names go to the system as they are, since it already
// takes "\" and "/", drive letters and any case, as DOS did.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace pelk {

namespace {

// ---- Console output ----

constexpr DWORD kOutputBufferSize = 4096;
uint8_t output_buffer[kOutputBufferSize];
DWORD output_used = 0;

// WriteFile passes the bytes on untranslated: CR LF stays CR LF.
void write_all(DWORD which, const void* data, DWORD count) {
  const HANDLE out = GetStdHandle(which);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (count > 0) {
    DWORD written = 0;
    if (!WriteFile(out, p, count, &written, nullptr) || written == 0) return;
    p += written;
    count -= written;
  }
}

void flush_output() {
  write_all(STD_OUTPUT_HANDLE, output_buffer, output_used);
  output_used = 0;
}

// ---- Console modes ----

HANDLE input = nullptr;
bool input_checked = false;
bool input_is_console = false;
DWORD original_mode = 0;  // the operator's, restored at exit and on events
volatile LONG mode_saved = 0;
DWORD working_mode = 0;  // no echo, no line input, Ctrl-C ends the program

void restore_console() {
  if (mode_saved) SetConsoleMode(input, original_mode);
}

// Runs on its own thread for Ctrl-C, Ctrl-Break, closing the window, logoff
// and shutdown; the system's own handling (ending the process) follows.
BOOL WINAPI on_console_event(DWORD) {
  restore_console();
  return FALSE;
}

// Keys typed ahead while the program works must be neither echoed nor held
// back for a line, so these modes last from the first key read until exit.
void check_input() {
  input_checked = true;
  input = GetStdHandle(STD_INPUT_HANDLE);
  if (input == nullptr || input == INVALID_HANDLE_VALUE) return;
  if (!GetConsoleMode(input, &original_mode)) return;  // a pipe or a file
  input_is_console = true;
  working_mode = original_mode;
  // No echo, no line input, and cursor keys as key codes rather than as
  // terminal sequences.
  working_mode &= ~static_cast<DWORD>(ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT |
                                      ENABLE_VIRTUAL_TERMINAL_INPUT);
  working_mode |= ENABLE_PROCESSED_INPUT;
  mode_saved = 1;
  SetConsoleCtrlHandler(on_console_event, TRUE);
  std::atexit(restore_console);
}

// While a key is awaited Ctrl-C is an editing key; otherwise it ends the
// program.
void set_awaiting_key(bool awaiting) {
  DWORD mode = working_mode;
  if (awaiting) mode &= ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT);
  SetConsoleMode(input, mode);
}

// ---- Key input ----

bool input_ended = false;
int repeated_key = -1;  // a held key reported once with a repeat count
WORD repeats_left = 0;

int read_byte() {
  uint8_t byte;
  DWORD got = 0;
  // A pipe whose writer has gone fails; a file at its end delivers nothing.
  if (ReadFile(input, &byte, 1, &got, nullptr) && got == 1) return byte;
  input_ended = true;
  return -1;
}

template <size_t N>
bool is_one_of(WORD key, const WORD (&keys)[N]) {
  for (WORD k : keys)
    if (k == key) return true;
  return false;
}

constexpr WORD kShiftAndLockKeys[] = {
    VK_SHIFT,    VK_CONTROL,  VK_MENU,    VK_LSHIFT, VK_RSHIFT,
    VK_LCONTROL, VK_RCONTROL, VK_LMENU,   VK_RMENU,  VK_LWIN,
    VK_RWIN,     VK_CAPITAL,  VK_NUMLOCK, VK_SCROLL};

// The keypad's digit keys with Num Lock off.
constexpr WORD kKeypadKeys[] = {VK_INSERT, VK_END,   VK_DOWN,  VK_NEXT,
                                VK_LEFT,   VK_CLEAR, VK_RIGHT, VK_HOME,
                                VK_UP,     VK_PRIOR};

// Alt held with keypad digits composes a character, which arrives when Alt
// is let go; the digits themselves are no keys.
bool is_alt_keypad_digit(const KEY_EVENT_RECORD& key) {
  if (!(key.dwControlKeyState & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)))
    return false;
  if (key.wVirtualKeyCode >= VK_NUMPAD0 && key.wVirtualKeyCode <= VK_NUMPAD9)
    return true;
  return !(key.dwControlKeyState & ENHANCED_KEY) &&
         is_one_of(key.wVirtualKeyCode, kKeypadKeys);
}

// The code of one key event, or -1 for an event that is no key.
int key_code(const KEY_EVENT_RECORD& key) {
  const uint8_t ch = static_cast<uint8_t>(key.uChar.AsciiChar);
  if (!key.bKeyDown)
    return (key.wVirtualKeyCode == VK_MENU && ch != 0) ? ch : -1;
  if (ch != 0) return ch;
  if (is_one_of(key.wVirtualKeyCode, kShiftAndLockKeys) ||
      is_alt_keypad_digit(key))
    return -1;
  // Cursor and function keys arrive as one code 0, except the two arrows
  // that the line editor understands.
  if (key.wVirtualKeyCode == VK_RIGHT) return 4;  // recalls one
  if (key.wVirtualKeyCode == VK_LEFT) return 8;   // erases one
  return 0;
}

int read_console_key() {
  for (;;) {
    INPUT_RECORD record;
    DWORD got = 0;
    if (!ReadConsoleInputA(input, &record, 1, &got)) {
      input_ended = true;
      return -1;
    }
    if (got != 1) continue;  // some consoles wake the reader with no event
    if (record.EventType != KEY_EVENT) continue;
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    const int code = key_code(key);
    if (code < 0) continue;
    if (key.bKeyDown && key.wRepeatCount > 1) {
      repeated_key = code;
      repeats_left = static_cast<WORD>(key.wRepeatCount - 1);
    }
    return code;
  }
}

int host_key_in(Platform*) {
  flush_output();
  if (repeats_left > 0) {
    --repeats_left;
    return repeated_key;
  }
  if (input_ended) return -1;
  if (!input_checked) check_input();
  if (input == nullptr || input == INVALID_HANDLE_VALUE) return -1;
  if (!input_is_console) return read_byte();
  set_awaiting_key(true);
  const int key = read_console_key();
  set_awaiting_key(false);
  return key;
}

void host_console_out(Platform*, uint8_t ch, bool) {
  // The break key acts through the console's own Ctrl-C handling, which is
  // on whenever no key is awaited; nothing to look for here.
  if (output_used == kOutputBufferSize) flush_output();
  output_buffer[output_used++] = ch;
}

void host_error_out(Platform*, const char* text) {
  flush_output();  // keeps the two channels in order on one screen
  write_all(STD_ERROR_HANDLE, text, static_cast<DWORD>(std::strlen(text)));
}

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

// Only disk files: a device name such as CON or NUL, a pipe or a directory
// is no file to convert, and reading a device could wait forever.
int16_t take_handle(HANDLE file) {
  if (file == INVALID_HANDLE_VALUE) return -1;
  if (GetFileType(file) == FILE_TYPE_DISK) {
    for (int16_t i = 0; i < kHandleCount; ++i) {
      if (handles[i] != nullptr) continue;
      handles[i] = file;
      return static_cast<int16_t>(kFirstHandle + i);
    }
  }
  CloseHandle(file);
  return -1;
}

// Other opens of the same file, ours included, stay possible as under DOS.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE;

// ---- Files and directories ----

int16_t host_open(Platform*, const char* name, uint8_t access) {
  DWORD wanted;
  switch (access) {
    case kAccessRead: wanted = GENERIC_READ; break;
    case kAccessWrite: wanted = GENERIC_WRITE; break;
    case kAccessReadWrite: wanted = GENERIC_READ | GENERIC_WRITE; break;
    default: return -1;
  }
  // Without FILE_FLAG_BACKUP_SEMANTICS a directory does not open.
  return take_handle(CreateFileA(name, wanted, kShareAll, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                 nullptr));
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
      if (spelled[i - 1] >= 'a' && spelled[i - 1] <= 'z')
        spelled[i - 1] = static_cast<char>(spelled[i - 1] - 32);
  }
  return take_handle(CreateFileA(spelled, GENERIC_READ | GENERIC_WRITE,
                                 kShareAll, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
}

uint16_t host_read(Platform*, int16_t handle, void* dest, uint16_t count) {
  const HANDLE file = handle_of(handle);
  if (file == nullptr) return 0;
  uint8_t* p = static_cast<uint8_t*>(dest);
  uint16_t done = 0;
  while (done < count) {
    DWORD got = 0;
    if (!ReadFile(file, p + done, count - done, &got, nullptr) || got == 0)
      break;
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
  LARGE_INTEGER to, at;
  to.QuadPart = offset;
  if (!SetFilePointerEx(file, to, &at, FILE_BEGIN)) return -1;
  if (at.QuadPart < 0 || at.QuadPart > INT32_MAX) return -1;
  return static_cast<int32_t>(at.QuadPart);
}

int16_t host_close(Platform*, int16_t handle) {
  const HANDLE file = handle_of(handle);
  if (file == nullptr) return 0;
  handles[handle - kFirstHandle] = nullptr;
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

bool is_switchar_entry(const char* entry) {
  const char kName[] = "SWITCHAR=";
  for (size_t i = 0; i + 1 < sizeof kName; ++i) {
    char c = entry[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c != kName[i]) return false;
  }
  return true;
}

// Read from the process environment at every call, whatever its length.
char host_option_character(Platform*) {
  char* block = GetEnvironmentStringsA();
  char option = '/';
  for (const char* entry = block; entry != nullptr && *entry != '\0';
       entry += std::strlen(entry) + 1) {
    if (!is_switchar_entry(entry)) continue;
    if (entry[9] != '\0') option = entry[9];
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

void host_exit(Platform*, int code) {
  flush_output();
  restore_console();
  std::exit(code);
}

Platform host = {
    host_console_out, host_key_in,         host_error_out,
    host_open,        host_create,         host_read,
    host_write,       host_seek,           host_close,
    host_attributes,  host_make_directory, host_option_character,
    host_same_file,   host_exit,
};

}  // namespace

Platform* host_platform() {
  // The names that v11 files hold and that the console delivers are in the
  // OEM code page, as on DOS; the file services take them in it too.
  SetFileApisToOEM();
  return &host;
}

}  // namespace pelk
