// One DOS service call (INT 21h) with the registers it reads and sets, and
// the functions the host calls.
// In a .COM program DS and ES already name the one segment that holds every
// object, so a pointer's offset is all a call needs.
#pragma once

#include <cstdint>

namespace pelk::dos {

struct Registers {
  uint16_t ax, bx, cx, dx, si, di;
};

// The functions, put in AH. Names are ASCIZ strings at DS:DX unless said
// otherwise. A call that can fail sets the carry flag and gives its error
// code in AX; the codes each can give stand beside it (01h invalid
// function, 02h file not found, 03h path not found, 04h too many open
// files, 05h access denied, 06h invalid handle, 0Ch invalid access code,
// 12h no more files; the critical-error codes 13h-1Fh, and 53h after the
// operator answered Fail, wherever the disk is touched).
enum Function : uint8_t {
  // DL: the character. Checks for Ctrl-C and Ctrl-Break first.
  kDisplayCharacter = 0x02,
  // DL: the character, FFh meaning "read instead". No break check.
  kDirectConsoleIo = 0x06,
  // Gives the key in AL, without echo and without a break check.
  kDirectConsoleInput = 0x07,
  // DS:DX: the text, ended by "$".
  kDisplayText = 0x09,
  // Gives the major version in AL (0 on DOS 1), the minor in AH.
  kGetVersion = 0x30,
  // DL: the drive, 0 the current one, 1 A:. Gives sectors per cluster in
  // AX (FFFFh for an invalid drive), free clusters in BX, bytes per sector
  // in CX.
  kGetFreeSpace = 0x36,
  // AL = 0: gives the option character in DL; AL = FFh where DOS lacks the
  // call.
  kSwitchCharacter = 0x37,
  // Errors 03h, 05h (the name exists, or the parent directory is full).
  kMakeDirectory = 0x39,
  // CX: the attributes. Makes or empties the file; gives the handle in AX.
  // Errors 03h, 04h, 05h.
  kCreateFile = 0x3C,
  // AL: the access mode. Gives the handle in AX. Errors 01h, 02h, 03h, 04h,
  // 05h, 0Ch.
  kOpenFile = 0x3D,
  // BX: the handle. Error 06h.
  kCloseHandle = 0x3E,
  // BX: the handle, CX: the count, DS:DX: the buffer. Gives the bytes read
  // in AX, 0 at the end of the file. Errors 05h, 06h.
  kReadHandle = 0x3F,
  // BX: the handle, CX: the count, DS:DX: the bytes. Gives the bytes
  // written in AX, fewer when the disk is full; a count of 0 cuts the file
  // at its pointer. Errors 05h, 06h.
  kWriteHandle = 0x40,
  // AL: 0 from the start, 2 from the end; BX: the handle, CX:DX: the
  // offset. Gives the new position in DX:AX. Errors 01h, 06h.
  kMoveFilePointer = 0x42,
  // AL = 0: gives the attributes in CX. Errors 01h, 02h, 03h, 05h.
  kFileAttributes = 0x43,
  // AL = 0, BX: the handle: gives the device information in DX. Errors 01h,
  // 05h, 06h.
  kIoctl = 0x44,
  // AL: the exit code. Does not return.
  kTerminate = 0x4C,
  // DS:SI: the name, ES:DI: 128 bytes for its canonical form. DOS 3 and
  // later. Errors 02h, 03h.
  kCanonicalName = 0x60,
};

// The error codes that mean the name is not there, rather than that it
// could not be reached.
constexpr uint16_t kErrorFileNotFound = 0x02;
constexpr uint16_t kErrorPathNotFound = 0x03;
constexpr uint16_t kErrorNoMoreFiles = 0x12;

// AX for a call: the function in AH, its sub-function or argument in AL.
constexpr uint16_t function(Function code, uint8_t al = 0) {
  return static_cast<uint16_t>(code << 8 | al);
}

// Gives true when DOS set the carry flag: the call failed, AX its error.
inline bool call_dos(Registers& r) {
  bool carry;
  asm volatile("int $0x21"
               : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si),
                 "+D"(r.di), "=@ccc"(carry)
               :
               : "memory");
  return carry;
}

inline uint16_t offset_of(const void* object) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(object));
}

// IOCTL "get device information": bit 7 marks a device, bit 0 the console's
// input; -1 for a bad handle.
inline int32_t device_information(int16_t handle) {
  Registers r = {function(kIoctl), static_cast<uint16_t>(handle), 0, 0, 0, 0};
  if (call_dos(r)) return -1;
  return r.dx;
}

constexpr uint16_t kIsDevice = 0x80;
constexpr uint16_t kIsConsoleInput = 0x01;

// Ends the program with the exit code. Touches no static storage, so start-up
// may call it before the bss is cleared.
[[noreturn]] inline void terminate(uint8_t code) {
  Registers r = {function(kTerminate, code), 0, 0, 0, 0, 0};
  call_dos(r);
  __builtin_unreachable();
}

}  // namespace pelk::dos
