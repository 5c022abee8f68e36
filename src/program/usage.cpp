// The usage text and the version, for a command line that asks for them.
#include "base/ascii.h"
#include "console/console.h"
#include "program/program.h"
#include "program/version.h"

namespace pelk {

namespace {

// The usage text is made of pieces, each a list of lines ending in nullptr;
// every host takes the shared ones and its own where the hosts differ.
const char* const kSynopsis[] = {
    "Usage: pelkconv              convert the version 11 files of this "
    "directory",
    "       pelkconv =N           the same; N, from 1 to 65535, is a stack",
    "                             size in bytes, accepted and not needed",
    "       pelkconv --help       this text (also -h, -? and /?)",
    "       pelkconv --version    the title line and the version",
#if defined(PELK_DOS)
    "       pelkconv --dry-run    not in the DOS build, which has no room for "
    "it",
#else
    "       pelkconv --dry-run    the same dialogue and steps, writing "
    "nothing;",
    "                             then what a run with the same answers "
    "would",
    "                             write",
#endif
    "",
    "Converts the version 11 files of a Pelk board into version 12 files. "
    "Run it",
    "in the directory that holds the version 11 files: it asks where the "
    "version",
    "12 files go, then asks before each of its eight steps. The version 11 "
    "files",
    "are only read, never changed. It takes no other arguments.",
    "",
    "Keys at a prompt:",
    "  Enter, ESC                       end the answer",
    "  BS, DEL, Ctrl-S, left arrow      erase one character",
    "  Ctrl-X, Ctrl-U, Ctrl-Y, Ctrl-C   erase the whole answer",
    "  Ctrl-D, right arrow              bring back one character of the last",
    "                                   answer; Ctrl-R brings back the rest",
    nullptr,
};

// Holds code 0 alone because code 1 means different things on different hosts: the usage lists put
// their own piece about it between this one and codes 2 and 3, so the printed codes still rise.
const char* const kExitCodes[] = {
    "",
    "Exit codes:",
    "  0     all eight steps have run; also after --help and --version",
    nullptr,
};

const char* const kExitCodesOfEveryHost[] = {
    "  2     an argument the program does not take",
    "  3     every step ran, but something was not read or written whole",
    nullptr,
};

const char* const kDosQuit[] = {
    "While a step works, Ctrl-C or Ctrl-Break ends the program as DOS ends "
    "any",
    "program. Drive letters and the option character are DOS's own (/ unless",
    "DOS was told otherwise).",
    nullptr,
};

// Kept apart from kPosixWindowsExitOne, which has no old DOS to name but adds a second converter
// at work and a failure to write this text.
const char* const kDosExitOne[] = {
    "  1     stopped early: DISK FULL!!! while CALLER.SYS was written, a bad",
    "        stack size (=N), not enough memory, a DOS older than 2.0, or the",
    "        input ended while a key was awaited",
    nullptr,
};

using Piece = const char* const*;

// The order here is the order on the screen. print_usage knows no count: it stops at this nullptr,
// as it stops within a piece at that piece's own, and would read past an array that lacks one.
const Piece kDosUsage[] = {
    kSynopsis, kDosQuit, kExitCodes, kDosExitOne, kExitCodesOfEveryHost,
    nullptr};

// The DOS program's one 64 KB segment holds DOS's own text alone.
#if !defined(PELK_DOS)
const char* const kPosixQuit[] = {
    "  Ctrl-\\                           end the program at once; while a "
    "step",
    "                                   works, Ctrl-C ends it",
    "",
    "Environment:",
    "  PELK_DRIVE_<L>   the directory that is the root of DOS drive L, e.g.",
    "                   PELK_DRIVE_C=/srv/board",
    "  SWITCHAR         its first character is the option character; without",
    "                   it there is none, and both / and \\ separate names",
    nullptr,
};

const char* const kWindowsQuit[] = {
    "  Ctrl-Break                       end the program at once; while a "
    "step",
    "                                   works, Ctrl-C ends it",
    "",
    "Environment:",
    "  SWITCHAR         its first character is the option character (/ "
    "without",
    "                   it); drive letters are the system's own",
    nullptr,
};

const char* const kPosixWindowsExitOne[] = {
    "  1     stopped early: DISK FULL!!! while CALLER.SYS was written, a bad",
    "        stack size (=N), not enough memory, the input ended while a key",
    "        was awaited, another converter was writing to the same output",
    "        directory, or this text could not be written",
    nullptr,
};

const char* const kPosixSignals[] = {
    "  130   Ctrl-\\ at a prompt or Ctrl-C while a step works (the interrupt",
    "        signal)",
    nullptr,
};

const char* const kWindowsSignals[] = {
    "  Ctrl-Break and Ctrl-C end it as the system ends a program on Ctrl-C.",
    nullptr,
};

const Piece kPosixUsage[] = {kSynopsis,
                             kPosixQuit,
                             kExitCodes,
                             kPosixWindowsExitOne,
                             kExitCodesOfEveryHost,
                             kPosixSignals,
                             nullptr};
const Piece kWindowsUsage[] = {kSynopsis,
                               kWindowsQuit,
                               kExitCodes,
                               kPosixWindowsExitOne,
                               kExitCodesOfEveryHost,
                               kWindowsSignals,
                               nullptr};
#endif

// Outside the DOS build the text of each of the three hosts can be asked for, whichever host is
// running. The DOS build holds one list and ignores host.
const Piece* usage_of(HostKind host) {
#if defined(PELK_DOS)
  static_cast<void>(host);
  return kDosUsage;
#else
  // There is no default label, so a compiler that warns of unhandled enumerators can point out a
  // new HostKind. kPosix breaks out to the return below, which also serves a value outside the
  // enumeration.
  switch (host) {
    case HostKind::kPosix: break;
    case HostKind::kWindows: return kWindowsUsage;
    case HostKind::kDos: return kDosUsage;
  }
  return kPosixUsage;
#endif
}

}  // namespace

// DOS hands the command tail over with a blank in front.
bool is_only_word(const char* command_line, const char* word) {
  const char* s = command_line;
  while (is_blank(*s)) ++s;
  // A command line that ends early needs no test of its own: its terminator differs from the
  // word's next character, so s never passes the end. Against "--version", " --ver" fails where
  // the terminator meets the 's'.
  for (; *word != '\0'; ++word, ++s)
    if (*s != *word) return false;
  while (is_blank(*s)) ++s;
  // Only blanks may follow: "--help  " passes, "--helpx" fails at the 'x' and "--help -h" at the
  // second word.
  return *s == '\0';
}

const char* text_line_end(HostKind host) {
  return host == HostKind::kPosix ? "\n" : "\r\n";
}

void print_usage(Platform* platform, HostKind host) {
  const char* end = text_line_end(host);
  // An empty string is a line like the others and prints as a blank one; only nullptr ends a
  // piece. The lines are arguments of %s, so a percent sign in one is not taken as a format.
  for (const Piece* piece = usage_of(host); *piece != nullptr; ++piece)
    for (const char* const* line = *piece; *line != nullptr; ++line)
      standard_output(platform, "%s%s", *line, end);
}

bool is_known_word(const char* word, size_t length) {
  // --dry-run is listed although answer_help_request does not answer it: check_command_line uses
  // this list to pick the word to complain about, and a word left out would be named as the
  // unexpected one.
  const char* const kWords[] = {"--help", "-h",        "-?",
                                "/?",     "--version", "--dry-run"};
  for (const char* known : kWords) {
    size_t i = 0;
    while (i < length && known[i] == word[i]) ++i;
    // Both ends must meet. "--hel" matches for its whole length of 5, but known[5] is 'p';
    // "--helpx" stops at i = 6 with a length of 7. A length of 0 matches nothing.
    if (i == length && known[i] == '\0') return true;
  }
  return false;
}

// Gives 1 once a request has been answered, and 0 with nothing printed when there was none. The
// tests take the whole line, so version and help are never both true: "--version --help" gives 0.
int answer_help_request(Platform* platform, const char* command_line) {
  const bool version = is_only_word(command_line, "--version");
  const bool help = is_only_word(command_line, "--help") ||
                    is_only_word(command_line, "-h") ||
                    is_only_word(command_line, "-?") ||
                    is_only_word(command_line, "/?");
  if (!version && !help) return 0;
  const char* end = text_line_end(kThisHost);
  standard_output(platform, "%s%s", kTitleLine, end);
  if (version) standard_output(platform, "%s%s", kVersionLine, end);
  if (help) print_usage(platform, kThisHost);
  return 1;
}

}  // namespace pelk
