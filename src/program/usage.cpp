// The usage text and the version, for a command line that asks for them.
#include "base/ascii.h"
#include "console/console.h"
#include "program/program.h"

namespace pelk {

namespace {

const char* const kUsage[] = {
    "Converts the version 11 files of a Pelk board into version 12 files.",
    "Run it without arguments in the directory that holds the version 11",
    "files: it asks where the version 12 files go, then asks before each of",
    "its eight steps. The version 11 files are only read, never changed.",
    "",
    "  pelkconv              convert the files of the current directory",
    "  pelkconv --help       this text (also -h, -? and /?)",
    "  pelkconv --version    the title line",
#if defined(PELK_DOS)
    "  pelkconv --dry-run    not in the DOS build, which has no room for it",
#else
    ("  pelkconv --dry-run    the same dialogue and steps, writing nothing; "
     "then"),
    "                        what a run with the same answers would write",
#endif
    "",
    "Keys at a prompt:",
    "  Enter, ESC                       end the answer",
    "  BS, DEL, Ctrl-S, left arrow      erase one character",
    "  Ctrl-X, Ctrl-U, Ctrl-Y, Ctrl-C   erase the whole answer",
    "  Ctrl-D, right arrow              bring back one character of the last",
    "                                   answer; Ctrl-R brings back the rest",
    "  Ctrl-\\ (Ctrl-Break on Windows)   end the program at once; while a step",
    "                                   works, Ctrl-C ends it",
    "",
    "Environment:",
    "  PELK_DRIVE_<L>   the directory that is the root of DOS drive L, e.g.",
    "                   PELK_DRIVE_C=/srv/board (not on Windows, which has",
    "                   drives of its own)",
    "  SWITCHAR         its first character is the option character",
    "",
    "Exit codes:",
    "  0   all eight steps have run (also after --help and --version)",
    "  1   DISK FULL!!! while CALLER.SYS was written, a bad stack size (=N),",
    "      not enough memory, the input ended while a key was awaited, or",
    "      another converter was writing to the same output directory",
    "  Ctrl-\\ and Ctrl-C end it as the interrupt signal does.",
};

}  // namespace

// DOS hands the command tail over with a blank in front.
bool is_only_word(const char* command_line, const char* word) {
  const char* s = command_line;
  while (is_blank(*s)) ++s;
  for (; *word != '\0'; ++word, ++s)
    if (*s != *word) return false;
  while (is_blank(*s)) ++s;
  return *s == '\0';
}

int answer_help_request(Platform* platform, const char* command_line) {
  const bool version = is_only_word(command_line, "--version");
  const bool help = is_only_word(command_line, "--help") ||
                    is_only_word(command_line, "-h") ||
                    is_only_word(command_line, "-?") ||
                    is_only_word(command_line, "/?");
  if (!version && !help) return 0;
  standard_output(platform, "%s\r\n", kTitleLine);
  if (help)
    for (const char* line : kUsage) standard_output(platform, "%s\r\n", line);
  return 1;
}

}  // namespace pelk
