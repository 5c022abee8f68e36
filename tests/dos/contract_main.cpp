// CONTRACT.COM: the host contract (tests/contract) on the DOS host, in the
// current directory: one line per check on standard output, then "N passed,
// N failed, N skipped"; exit code 1 when a check failed. Run under DOSBox by
// HostContract.dos_under_dosbox (tests/dos/contract_test.sh).
#include <cstdint>
#include <cstring>

#include "contract/host_contract.h"
#include "platform/dos_call.h"

using pelk::contract::Host;
using pelk::dos::call_dos;
using pelk::dos::offset_of;
using pelk::dos::Registers;

namespace {

constexpr uint16_t kStandardInput = 0;
constexpr uint16_t kStandardOutput = 1;
constexpr uint16_t kStandardError = 2;

// INT 21h AH=3Ch: create or empty the file at DS:DX with attributes CX;
// AX the handle. -1 when DOS refuses.
int16_t create_file(const char* name) {
  Registers r = {0x3C00, 0, 0, offset_of(name), 0, 0};
  return call_dos(r) ? -1 : static_cast<int16_t>(r.ax);
}

// INT 21h AX=3D00h: open the file at DS:DX to read; AX the handle.
int16_t open_to_read(const char* name) {
  Registers r = {0x3D00, 0, 0, offset_of(name), 0, 0};
  return call_dos(r) ? -1 : static_cast<int16_t>(r.ax);
}

// INT 21h AH=40h: write CX bytes at DS:DX to handle BX; AX how many.
bool write_all(uint16_t handle, const void* data, uint16_t count) {
  Registers r = {0x4000, handle, count, offset_of(data), 0, 0};
  return count == 0 || (!call_dos(r) && r.ax == count);
}

// INT 21h AH=3Fh: read up to CX bytes from handle BX to DS:DX; AX how many.
uint16_t read_some(uint16_t handle, void* dest, uint16_t count) {
  Registers r = {0x3F00, handle, count, offset_of(dest), 0, 0};
  return call_dos(r) ? 0 : r.ax;
}

// INT 21h AH=3Eh: close handle BX.
void close_file(uint16_t handle) {
  Registers r = {0x3E00, handle, 0, 0, 0, 0};
  call_dos(r);
}

// INT 21h AH=45h: a second handle (AX) of the file of handle BX.
int16_t duplicate(uint16_t handle) {
  Registers r = {0x4500, handle, 0, 0, 0, 0};
  return call_dos(r) ? -1 : static_cast<int16_t>(r.ax);
}

// INT 21h AH=46h: handle CX becomes a second handle of the file of BX (the
// file CX had is closed first).
bool force_duplicate(uint16_t from, uint16_t onto) {
  Registers r = {0x4600, from, onto, 0, 0, 0};
  return !call_dos(r);
}

// INT 21h AH=41h: delete the file at DS:DX.
void delete_file(const char* name) {
  Registers r = {0x4100, 0, 0, offset_of(name), 0, 0};
  call_dos(r);
}

constexpr char kErrorsFile[] = "ERRORS.TXT";
constexpr char kKeysFile[] = "KEYS.IN";
char errors[512];
int16_t saved_error = -1;

// The error channel (handle 2) goes to a file meanwhile.
void errors_begin(Host*) {
  const int16_t file = create_file(kErrorsFile);
  saved_error = duplicate(kStandardError);
  if (file < 0) return;
  force_duplicate(static_cast<uint16_t>(file), kStandardError);
  close_file(static_cast<uint16_t>(file));
}

const char* errors_end(Host*) {
  if (saved_error >= 0) {
    force_duplicate(static_cast<uint16_t>(saved_error), kStandardError);
    close_file(static_cast<uint16_t>(saved_error));
    saved_error = -1;
  }
  errors[0] = '\0';
  const int16_t file = open_to_read(kErrorsFile);
  if (file < 0) return errors;
  const uint16_t got =
      read_some(static_cast<uint16_t>(file), errors, sizeof errors - 1);
  errors[got] = '\0';
  close_file(static_cast<uint16_t>(file));
  delete_file(kErrorsFile);
  return errors;
}

constexpr char kOutputFile[] = "OUTPUT.TXT";
char output[64];
int16_t saved_output = -1;

// Console output (handle 1) likewise.
void output_begin(Host*) {
  const int16_t file = create_file(kOutputFile);
  saved_output = duplicate(kStandardOutput);
  if (file < 0) return;
  force_duplicate(static_cast<uint16_t>(file), kStandardOutput);
  close_file(static_cast<uint16_t>(file));
}

// INT 21h AX=3D01h: open the file at DS:DX to write; AX the handle.
// INT 21h AX=4202h: move its pointer to the end (CX:DX = 0 past it).
int16_t open_to_append(const char* name) {
  Registers r = {0x3D01, 0, 0, offset_of(name), 0, 0};
  if (call_dos(r)) return -1;
  const uint16_t handle = r.ax;
  Registers end = {0x4202, handle, 0, 0, 0, 0};
  call_dos(end);
  return static_cast<int16_t>(handle);
}

// What reached the file so far. A file's length shows to another handle
// only once DOS has written it back, so handle 1 is given back to the
// console while the file is read, then put on the file's end again.
const char* output_text(Host*) {
  output[0] = '\0';
  if (saved_output < 0) return output;
  force_duplicate(static_cast<uint16_t>(saved_output), kStandardOutput);
  int16_t file = open_to_read(kOutputFile);
  if (file >= 0) {
    const uint16_t got =
        read_some(static_cast<uint16_t>(file), output, sizeof output - 1);
    output[got] = '\0';
    close_file(static_cast<uint16_t>(file));
  }
  file = open_to_append(kOutputFile);
  if (file >= 0) {
    force_duplicate(static_cast<uint16_t>(file), kStandardOutput);
    close_file(static_cast<uint16_t>(file));
  }
  return output;
}

void output_end(Host*) {
  if (saved_output >= 0) {
    force_duplicate(static_cast<uint16_t>(saved_output), kStandardOutput);
    close_file(static_cast<uint16_t>(saved_output));
    saved_output = -1;
  }
  delete_file(kOutputFile);
}

// Standard input from a file that holds the keys, as "< KEYS.IN" would
// give it.
bool feed_keys(Host*, const char* bytes, uint16_t count) {
  int16_t file = create_file(kKeysFile);
  if (file < 0) return false;
  const bool written = write_all(static_cast<uint16_t>(file), bytes, count);
  close_file(static_cast<uint16_t>(file));
  file = open_to_read(kKeysFile);
  if (!written || file < 0) return false;
  const bool fed = force_duplicate(static_cast<uint16_t>(file), kStandardInput);
  close_file(static_cast<uint16_t>(file));
  return fed;
}

void print(void*, const char* text) {
  write_all(kStandardOutput, text, static_cast<uint16_t>(std::strlen(text)));
}

}  // namespace

int main(int, char**) {
  // DOS numbers handles from 5 and runs one program at a time; NUL is a
  // device. It has no links, and its FAT holds no file of 2 GiB.
  Host host = {.platform = pelk::host_platform(),
               .first_handle = 5,
               .one_program_at_a_time = true,
               .device_name = "NUL",
               .errors_begin = errors_begin,
               .errors_end = errors_end,
               .output_begin = output_begin,
               .output_text = output_text,
               .output_end = output_end,
               .feed_keys = feed_keys};
  return pelk::contract::run_all(host, print, nullptr) == 0 ? 0 : 1;
}
