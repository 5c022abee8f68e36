// Entry of the .COM program. DOS loads the file at offset 100h of one
// segment that CS, DS, ES and SS all name, after the program segment prefix,
// with SP at the top of the memory it gave (at most the segment's end). The
// bss lies beyond the file, uncleared, possibly beyond that memory.
#include <cstdint>

// The program's main: an ordinary function in a freestanding build.
int main(int argc, char** argv);

// The host's start-up checks. Runs before the bss is cleared, so it touches
// no static storage; returns only when the program may run.
extern "C" void pelk_dos_admit();

namespace {

constexpr uintptr_t kTailLength = 0x80;  // in the program segment prefix
constexpr uintptr_t kTailText = 0x81;

char program_name[] = "PELKCONV";
char command_tail[128];
char* arguments[3];

}  // namespace

// The command tail becomes one argument: main joins its arguments with
// blanks, and the tail is already that text.
extern "C" [[noreturn]] void dos_runtime_main() {
  const volatile uint8_t* text =
      reinterpret_cast<const volatile uint8_t*>(kTailText);
  uint8_t length = *reinterpret_cast<const volatile uint8_t*>(kTailLength);
  if (length > 126) length = 126;  // 127 bytes follow, the last a CR
  uint8_t n = 0;
  while (n < length && text[n] != '\r') {
    command_tail[n] = static_cast<char>(text[n]);
    ++n;
  }
  command_tail[n] = '\0';
  int count = 1;
  arguments[0] = program_name;
  if (n > 0) arguments[count++] = command_tail;
  arguments[count] = nullptr;
  const int code = main(count, arguments);
  const uint16_t terminate = static_cast<uint16_t>(0x4C00 | (code & 0xFF));
  asm volatile("int $0x21" : : "a"(terminate));
  __builtin_unreachable();
}

// The first byte of the file. Clears the upper half of ESP (the compiled
// code addresses the stack through it), lets the host check the machine,
// then clears the bss and starts the program.
extern "C" __attribute__((naked, used, section(".text.start"))) void
dos_runtime_start() {
  asm volatile(
      "cld\n\t"
      "movzwl %sp, %esp\n\t"
      "calll pelk_dos_admit\n\t"
      "movw $__bss_start, %di\n\t"
      "movw $__bss_end, %cx\n\t"
      "subw %di, %cx\n\t"
      "xorb %al, %al\n\t"
      "rep stosb\n\t"
      "calll dos_runtime_main\n\t");
}
