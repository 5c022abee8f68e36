// The program's top: start-up, the output-directory dialogue and the driver
// that runs the eight steps.
#pragma once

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

// A command line that is only "--help", "-h", "-?" or "/?" (the usage text)
// or "--version" (the title line): prints the answer on standard output and
// gives 1. Gives 0 for any other command line, printing nothing.
int answer_help_request(Platform* platform, const char* command_line);

// The command line is that word, with nothing but blanks or tabs around it.
bool is_only_word(const char* command_line, const char* word);

// Puts the preview over the converter's platform for a command line that
// is only "--dry-run": the run then writes nothing, and its end (also an
// early one) prints what a run with the same answers would write. Gives 0,
// or the exit code after saying why a build without the preview refuses.
int start_dry_run(Converter& converter);

// Start-up's look at the command line: 0 when it may run; otherwise prints
// the start-up message on standard output and gives 1.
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
