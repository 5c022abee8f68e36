// What the converter's output files and its copy lines look like, for
// judging outputs that a fault changed.
#pragma once

#include <string>
#include <vector>

namespace pelk::test::faults {

// The file name behind the last "/" of a key.
std::string base_name(const std::string& key);

// True for the files that report with "Can't write <prefix><NAME>!".
bool reports_cant_write(const std::string& base);

// "" when the output is well formed for its kind, else what is wrong:
// PELK.SYS 3708 bytes; CALLER.SYS whole 222-byte records beginning with 5;
// INI and BAT files made of lines that end in CR LF; anything else a copy,
// which must be a front part of source.
std::string shape_problem(const std::string& key, const std::string& bytes,
                          const std::string& source);

// One "Copying SRC to DEST: OUTCOME" line of a transcript.
struct CopyLine {
  std::string source_key, destination_key, outcome;
};
std::vector<CopyLine> copy_lines(const std::string& transcript);

// The outcomes after which the copy step stops.
bool stops_the_copies(const std::string& outcome);

}  // namespace pelk::test::faults
