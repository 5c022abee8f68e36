// One DOS service call (INT 21h) with the registers it reads and sets. In a
// .COM program DS and ES already name the one segment that holds every
// object, so a pointer's offset is all a call needs.
#pragma once

#include <cstdint>

namespace pelk::dos {

struct Registers {
  uint16_t ax, bx, cx, dx, si, di;
};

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
  Registers r = {0x4400, static_cast<uint16_t>(handle), 0, 0, 0, 0};
  if (call_dos(r)) return -1;
  return r.dx;
}

constexpr uint16_t kIsDevice = 0x80;
constexpr uint16_t kIsConsoleInput = 0x01;

}  // namespace pelk::dos
