// Program entry: joins the arguments into the command line that start-up
// examines and runs the converter on the host platform.
#include <cstring>

#include "program/program.h"

namespace {

constexpr size_t kCommandTailSize = 128;  // a DOS command tail, with room

// The Converter (over 10 KB with its copy buffer) and the command line are
// statics, not locals of main: on DOS code, data and stack share one 64 KB
// segment, and the stack bound that cmake/dos_fit_check.sh proves counts
// every frame of the deepest call chain, main's included.
pelk::Converter converter;

void join_arguments(int argc, char** argv, char* line) {
  size_t used = 0;
  line[0] = '\0';
  for (int i = 1; i < argc; ++i) {
    for (const char* s = (i > 1 ? " " : ""); *s && used + 1 < kCommandTailSize;
         ++s)
      line[used++] = *s;
    for (const char* s = argv[i]; *s && used + 1 < kCommandTailSize; ++s)
      line[used++] = *s;
  }
  line[used] = '\0';
}

}  // namespace

int main(int argc, char** argv) {
  static char command_line[kCommandTailSize];
  join_arguments(argc, argv, command_line);
  converter.platform = pelk::host_platform();
  const int code = pelk::run_converter(converter, command_line);
  converter.platform->exit(converter.platform, code);
  return code;
}
