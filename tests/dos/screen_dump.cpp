// SCRDUMP.COM, a helper of the DOSBox tests: writes the 25 rows of the
// colour text screen to the file named on its command line, one line per
// row, trailing blanks dropped, each ending in CR LF. It reads the screen
// memory itself, so it shows what a person at the screen would see.
#include <cstdint>

#include "platform/dos_call.h"

using pelk::dos::call_dos;
using pelk::dos::function;
using pelk::dos::offset_of;
using pelk::dos::Registers;

extern "C" void pelk_dos_admit() {}

namespace {

constexpr uint16_t kColumns = 80;
constexpr uint16_t kRows = 25;
constexpr uint16_t kTextSegment = 0xB800;

uint8_t cells[kColumns * kRows * 2];
char text[kRows * (kColumns + 2)];

void copy_screen() {
  uint16_t from = 0;
  uint8_t* to = cells;
  uint16_t count = sizeof cells;
  asm volatile(
      "pushw %%ds\n\t"
      "movw %w3, %%ds\n\t"
      "rep movsb\n\t"
      "popw %%ds"
      : "+S"(from), "+D"(to), "+c"(count)
      : "r"(kTextSegment)
      : "memory");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const char* name = argv[1];
  while (*name == ' ') ++name;
  copy_screen();
  uint16_t used = 0;
  for (uint16_t row = 0; row < kRows; ++row) {
    uint16_t end = kColumns;
    while (end > 0 && cells[(row * kColumns + end - 1) * 2] == ' ') --end;
    for (uint16_t column = 0; column < end; ++column)
      text[used++] = static_cast<char>(cells[(row * kColumns + column) * 2]);
    text[used++] = '\r';
    text[used++] = '\n';
  }
  Registers create = {
      function(pelk::dos::kCreateFile), 0, 0, offset_of(name), 0, 0};
  if (call_dos(create)) return 1;
  Registers write = {function(pelk::dos::kWriteHandle),
                     create.ax,
                     used,
                     offset_of(text),
                     0,
                     0};
  const bool failed = call_dos(write) || write.ax != used;
  Registers close = {function(pelk::dos::kCloseHandle), create.ax, 0, 0, 0, 0};
  call_dos(close);
  return failed ? 1 : 0;
}
