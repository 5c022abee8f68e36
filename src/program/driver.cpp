#include "console/console.h"
#include "program/program.h"
#include "steps/steps.h"
#include "support/exit_codes.h"

namespace pelk {

int run_converter(Converter& c, const char* command_line) {
  Platform* p = c.platform;
  // None of the help words begins with "=", so neither check can take the
  // other's command line. The answer to a help word is all the program
  // does, so it fails when the answer could not be written.
  if (answer_help_request(p, command_line) != 0)
    return p->flush_console(p) != 0 ? kExitDone : kExitFailed;
  if (is_only_word(command_line, "--dry-run")) {
    const int refused = start_dry_run(c);
    if (refused != 0) return refused;
    p = c.platform;
  } else {
    const int refused = check_command_line(p, command_line);
    if (refused != kExitDone) return refused;
  }

  standard_output(p, "%s\r\n", kTitleLine);
  standard_output(p,
                  "Reads the version 11 files of this directory and writes the "
                  "version 12 files\r\n"
                  "to the drive or subdirectory you name below. The version 11 "
                  "files are only\r\n");
  standard_output(p,
                  "read, never changed. Each step tells what it does and asks "
                  "first; answer n\r\n"
                  "to leave a step out. Keep a backup of your system all the "
                  "same.\r\n\r\n");

  // The pool's arena is sized at compile time to hold the slot table, so
  // set-up cannot fail here; where the host's memory may not hold the
  // program, the host's start-up says "Pelk: Not Enough memory".
  pool_init(c.pool, c.pool_storage, sizeof c.pool_storage);
  file_layer_init(c.files, p);
  file_setup(c.files, c.pool, kSlotCount);

  ask_output_directory(p, c.output_prefix);
  // Two converters writing one directory would interleave their files.
  if (p->lock_output_directory(p, c.output_prefix) != 0) return 1;
  for (Step step : kStepOrder) step(c);
  return 0;
}

}  // namespace pelk
