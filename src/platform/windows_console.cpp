// The Windows console: console output on the standard output handle, error
// texts on the standard error handle, keys from the standard input handle,
// bytes unchanged in every direction; the console's modes are put back at
// every exit, also by Ctrl-Break at a prompt.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include "platform/windows_console.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace pelk::windows {

namespace {

// ---- Console output ----

// Output goes out at every line end (CR LF), before every key read and at
// exit, so a long step shows its lines as it goes.
constexpr DWORD kOutputBufferSize = 4096;
uint8_t output_buffer[kOutputBufferSize];
DWORD output_used = 0;
bool after_carriage_return = false;
// Held by every use of the buffer: the console-event handler runs on a
// thread of its own.
SRWLOCK output_lock = SRWLOCK_INIT;

// The first failure of a write to standard output, 0 while there was none.
DWORD output_error = 0;

// WriteFile passes the bytes on untranslated: CR LF stays CR LF.
void write_all(DWORD which, const void* data, DWORD count) {
  const HANDLE out = GetStdHandle(which);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (count > 0) {
    DWORD written = 0;
    if (!WriteFile(out, p, count, &written, nullptr) || written == 0) {
      if (which == STD_OUTPUT_HANDLE && output_error == 0) {
        output_error = GetLastError();
        if (output_error == 0) output_error = ERROR_WRITE_FAULT;
      }
      return;
    }
    p += written;
    count -= written;
  }
}

void flush_locked() {
  write_all(STD_OUTPUT_HANDLE, output_buffer, output_used);
  output_used = 0;
}

void flush_output() {
  AcquireSRWLockExclusive(&output_lock);
  flush_locked();
  ReleaseSRWLockExclusive(&output_lock);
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

volatile LONG awaiting_key = 0;

// Runs on its own thread for Ctrl-C, Ctrl-Break, closing the window, logoff
// and shutdown; the system's own handling follows, which ends the process as
// Ctrl-C does. Ctrl-Break stays a signal while processed input is off, so at
// a prompt it ends the program where Ctrl-C is an editing key. The lock is
// kept to the end, so no output follows; when a flush holds it, its bytes
// count as written.
BOOL WINAPI on_console_event(DWORD event) {
  if (TryAcquireSRWLockExclusive(&output_lock)) {
    flush_locked();
    if (awaiting_key && event == CTRL_BREAK_EVENT)
      write_all(STD_OUTPUT_HANDLE, "\r\n", 2);
  }
  restore_console();
  return FALSE;
}

// Keys typed ahead while the program works must be neither echoed nor held
// back for a line, so these modes last from the first key read until exit.
void check_input() {
  input_checked = true;
  // Also for piped keys: the pending line goes out on Ctrl-C.
  SetConsoleCtrlHandler(on_console_event, TRUE);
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
  std::atexit(restore_console);
}

// While a key is awaited Ctrl-C is an editing key; otherwise it ends the
// program.
void set_awaiting_key(bool awaiting) {
  DWORD mode = working_mode;
  if (awaiting) mode &= ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT);
  awaiting_key = awaiting ? 1 : 0;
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
  // Cursor and function keys arrive as one code, except the two arrows
  // that the line editor understands.
  if (key.wVirtualKeyCode == VK_RIGHT) return kKeyRecallOne;
  if (key.wVirtualKeyCode == VK_LEFT) return kKeyEraseOne;
  return kKeyUnknown;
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

}  // namespace

int key_in(Platform*) {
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

void console_out(Platform*, uint8_t ch, bool) {
  // The break key acts through the console's own Ctrl-C handling, which is
  // on whenever no key is awaited; nothing to look for here.
  AcquireSRWLockExclusive(&output_lock);
  if (output_used == kOutputBufferSize) flush_locked();
  output_buffer[output_used++] = ch;
  if (ch == '\n' && after_carriage_return) flush_locked();
  after_carriage_return = ch == '\r';
  ReleaseSRWLockExclusive(&output_lock);
}

void error_out(Platform*, const char* text) {
  flush_output();  // keeps the two channels in order on one screen
  write_all(STD_ERROR_HANDLE, text, static_cast<DWORD>(std::strlen(text)));
}

unsigned long console_flush() {
  AcquireSRWLockExclusive(&output_lock);
  flush_locked();
  const DWORD error = output_error;
  ReleaseSRWLockExclusive(&output_lock);
  return error;
}

void console_exit() {
  flush_output();
  restore_console();
}

}  // namespace pelk::windows
