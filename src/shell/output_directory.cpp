// The output-directory dialogue: asks until the answer names a directory,
// offering to make a missing one, then derives the output prefix.
#include "shell/console.h"
#include "shell/converter.h"
#include "shell/paths.h"

namespace pelk {

namespace {

// 80 typed characters and the terminator; derivation later adds at most four.
constexpr uint16_t kAnswerSize = kLineMax + 1;

}  // namespace

void ask_output_directory(Platform* platform, char* output_prefix) {
  // Emptied once only: on a repeat the recall keys offer the last answer.
  char answer[kAnswerSize] = {};
  for (;;) {
    direct_text(platform,
                "\r\nDrive or subdirectory to put the version 12 files,\r\n"
                "or blank for current directory: ");
    edit_line(platform, answer);
    direct_text(platform, "\r\n");
    answer[kAnswerCut] = '\0';

    if (names_directory(platform, answer)) break;
    if (!ask_yes_no(platform, "Subdirectory doesn't exist, create it now"))
      continue;
    // The result of making it tells nothing about a name that was already a
    // file; the directory test decides.
    platform->make_directory(platform, answer);
    if (names_directory(platform, answer)) break;
    direct_output(platform, "Can't create it!\r\n");
  }
  derive_output_prefix(platform, answer, output_prefix);
}

}  // namespace pelk
