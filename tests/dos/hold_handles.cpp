// HOLDHND.COM, a helper of the DOSBox tests: opens NUL until DOS gives it no
// more handles but one, then runs the program named first on its command
// line with the rest of the line as that program's command tail. The
// program inherits the handle table: it can have one file open, and DOS
// refuses a second with "too many open files". Ends with the program's exit
// code, 255 when the program could not be run.
//
//   HOLDHND PROGRAM [TAIL]
#include <cstdint>

#include "platform/dos_call.h"

using pelk::dos::call_dos;
using pelk::dos::function;
using pelk::dos::offset_of;
using pelk::dos::Registers;

extern "C" void pelk_dos_admit() {}

namespace {

// Not among the functions the converter calls.
constexpr uint8_t kResizeMemory = 0x4A;   // ES: the block, BX: paragraphs
constexpr uint8_t kExecute = 0x4B;        // AL = 0: load and run
constexpr uint8_t kChildExitCode = 0x4D;  // gives it in AL

struct [[gnu::packed]] ExecuteBlock {
  uint16_t environment;  // 0: a copy of ours
  uint16_t tail_offset, tail_segment;
  uint16_t fcb1_offset, fcb1_segment;
  uint16_t fcb2_offset, fcb2_segment;
};

char program[80];
uint8_t tail[128];  // its length, the text, CR
ExecuteBlock block;

uint16_t our_segment() {
  uint16_t segment;
  asm("movw %%cs, %0" : "=r"(segment));
  return segment;
}

uint16_t dos_ax(uint8_t code, uint8_t al = 0) {
  return static_cast<uint16_t>(code << 8 | al);
}

// Runs the program. DOS keeps only CS, IP, SS and SP over the call, so the
// other registers the compiled code relies on are kept on the stack.
bool execute() {
  uint16_t ax = dos_ax(kExecute);
  uint16_t bx = offset_of(&block);
  uint16_t dx = offset_of(program);
  bool carry;
  asm volatile(
      "pushl %%ebp\n\t"
      "pushw %%ds\n\t"
      "pushw %%es\n\t"
      "int $0x21\n\t"
      "popw %%es\n\t"
      "popw %%ds\n\t"
      "popl %%ebp"
      : "+a"(ax), "+b"(bx), "+d"(dx), "=@ccc"(carry)
      :
      : "ecx", "esi", "edi", "memory");
  return !carry;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 255;
  const char* line = argv[1];
  while (*line == ' ') ++line;
  uint16_t n = 0;
  while (*line != '\0' && *line != ' ' && n + 1 < sizeof program)
    program[n++] = *line++;
  program[n] = '\0';
  uint8_t length = 0;
  while (*line != '\0' && length < 126) tail[1 + length++] = *line++;
  tail[0] = length;
  tail[1 + length] = '\r';

  // A .COM program owns all free memory: keep its 64 KB, free the rest for
  // the program it runs.
  Registers resize = {dos_ax(kResizeMemory), 0x1000, 0, 0, 0, 0};
  if (call_dos(resize)) return 255;

  // All handles but one, which DOS needs to load the program and which the
  // program then has for itself.
  uint16_t last = 0;
  for (;;) {
    Registers open = {
        function(pelk::dos::kOpenFile, 0), 0, 0, offset_of("NUL"), 0, 0};
    if (call_dos(open)) break;
    last = open.ax;
  }
  if (last == 0) return 255;
  Registers close = {function(pelk::dos::kCloseHandle), last, 0, 0, 0, 0};
  call_dos(close);

  const uint16_t segment = our_segment();
  block = {0, offset_of(tail), segment, 0x5C, segment, 0x6C, segment};
  if (!execute()) return 255;
  Registers code = {dos_ax(kChildExitCode), 0, 0, 0, 0, 0};
  call_dos(code);
  return code.ax & 0xFF;
}
