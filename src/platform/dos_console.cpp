// The DOS console: DOS's own character services, unbuffered. Keys come from
// the keyboard without echo when standard input is the console, otherwise
// as the bytes of whatever standard input was redirected from.
#include "platform/dos_console.h"

#include <cstring>

#include "platform/dos_call.h"

namespace pelk::dos {

namespace {

constexpr int16_t kStandardInput = 0;
constexpr int16_t kStandardOutput = 1;
constexpr int16_t kStandardError = 2;

// Scan codes that follow the 0 of an extended key.
constexpr uint8_t kScanLeftArrow = 0x4B;
constexpr uint8_t kScanRightArrow = 0x4D;

bool input_checked = false;
bool input_is_console = false;
bool input_ended = false;

// Direct console input: no echo, no break check, so Ctrl-C arrives as 3.
uint8_t read_console_byte() {
  Registers r = {function(kDirectConsoleInput), 0, 0, 0, 0, 0};
  call_dos(r);
  return static_cast<uint8_t>(r.ax);
}

int read_console_key() {
  const uint8_t ch = read_console_byte();
  if (ch != 0) return ch;
  // An extended key: its scan code follows and is no key of its own.
  const uint8_t scan = read_console_byte();
  if (scan == kScanRightArrow) return kKeyRecallOne;
  if (scan == kScanLeftArrow) return kKeyEraseOne;
  return kKeyUnknown;
}

int read_redirected_byte() {
  uint8_t byte = 0;
  Registers r = {
      function(kReadHandle), kStandardInput, 1, offset_of(&byte), 0, 0};
  if (call_dos(r) || r.ax != 1) {
    input_ended = true;
    return -1;
  }
  return byte;
}

}  // namespace

uint16_t write_handle(int16_t handle, const void* data, uint16_t count) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  uint16_t done = 0;
  while (done < count) {
    Registers r = {function(kWriteHandle),
                   static_cast<uint16_t>(handle),
                   static_cast<uint16_t>(count - done),
                   offset_of(p + done),
                   0,
                   0};
    if (call_dos(r) || r.ax == 0) break;
    done = static_cast<uint16_t>(done + r.ax);
  }
  return done;
}

void console_out(Platform*, uint8_t ch, bool standard) {
  if (standard) {
    // Standard character output checks for Ctrl-C and Ctrl-Break first.
    Registers r = {function(kDisplayCharacter), 0, 0, ch, 0, 0};
    call_dos(r);
  } else if (ch == 0xFF) {
    // FF asks direct console I/O for input; the handle call writes it.
    write_handle(kStandardOutput, &ch, 1);
  } else {
    Registers r = {function(kDirectConsoleIo), 0, 0, ch, 0, 0};
    call_dos(r);
  }
}

int key_in(Platform*) {
  if (input_ended) return -1;
  if (!input_checked) {
    input_checked = true;
    const int32_t info = device_information(kStandardInput);
    input_is_console =
        info >= 0 && (info & kIsDevice) != 0 && (info & kIsConsoleInput) != 0;
  }
  return input_is_console ? read_console_key() : read_redirected_byte();
}

void error_out(Platform*, const char* text) {
  write_handle(kStandardError, text, static_cast<uint16_t>(std::strlen(text)));
}

}  // namespace pelk::dos
