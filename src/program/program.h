// The program's top: start-up, the output-directory dialogue and the driver
// that runs the eight steps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "steps/converter.h"

namespace pelk {

constexpr uint16_t kAnswerCut = 64;  // characters of a directory answer used

inline constexpr char kTitleLine[] =
    "Pelk version 11 to version 12 converter 1 Nov 89";

// Starts the program on an examined command line (the arguments joined by
// blanks): start-up checks, title and notice, file layer, dialogue, the eight
// steps. Gives the exit code, unless a step ended the program itself.
int run_converter(Converter& converter, const char* command_line);

// A command line that is only "--help", "-h", "-?" or "/?" (the title line
// and the usage text) or "--version" (the title line and the version):
// prints the answer on standard output, its lines ending as the host's text
// files do, and gives 1. Gives 0 for any other command line, printing
// nothing.
int answer_help_request(Platform* platform, const char* command_line);

// The usage text of a host (the one this program was built for, or another
// for the tests), every line ending in text_line_end(host).
void print_usage(Platform* platform, HostKind host);

// The line end of the host's text files: LF on POSIX, CR LF elsewhere.
const char* text_line_end(HostKind host);

// The command line is that word, with nothing but blanks or tabs around it.
bool is_only_word(const char* command_line, const char* word);

// Whether the first length characters of word are one of the words that
// may stand alone on a command line: a help word, "--version" or
// "--dry-run".
bool is_known_word(const char* word, size_t length);

// Puts the preview over the converter's platform for a command line that
// is only "--dry-run": the run then writes nothing, and its end (also an
// early one) prints what a run with the same answers would write. Gives 0,
// or the exit code after saying why a build without the preview refuses.
int start_dry_run(Converter& converter);

// Start-up's look at any command line but "--dry-run": 0 (kExitDone) when
// it may run: empty, or a valid stack-size request alone. Otherwise gives
// the exit code: 1 after "Pelk: Bad stack size" on standard output, 2
// (kExitUsage) after the line that names the unexpected argument on the
// error channel.
int check_command_line(Platform* platform, const char* command_line);

// The output-directory dialogue followed by prefix derivation.
void ask_output_directory(Platform* platform, char* output_prefix);

// The directory test: empty, a lone separator, "X:", or a name whose
// attributes have the directory bit.
bool names_directory(Platform* platform, const char* text);

// Extends answer in place with "*.*" or "\*.*" (answer needs room for 69
// bytes) and sets output_prefix (kPrefixSize bytes) from it.
void derive_output_prefix(Platform* platform, char* answer,
                          char* output_prefix);

}  // namespace pelk
