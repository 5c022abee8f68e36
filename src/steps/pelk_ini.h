// V11PELK.INI, the configuration file that the batch-file step creates and
// the modem-line and node-number steps extend.
#pragma once

#include <cstdint>

#include "steps/converter.h"
#include "support/format.h"

namespace pelk {

constexpr const char* kPelkIniName = "v11pelk.ini";
constexpr const char* kPelkIniReportName = "V11PELK.INI";

// One line to add: a line form (CR LF included) and its one value, if any.
struct IniLine {
  const char* format;
  Arg value;
};

// The append protocol: opens V11PELK.INI under the output prefix for reading
// and writing and reads it to its physical end (behind any end-of-file mark),
// or creates it when it does not exist; then adds the lines, each with one
// format into the file, and closes it. When the file could not be opened or
// created (an existing file that does not open is left as it is), or a line
// or the close came back short, prints the "Can't write" report for it.
// Gives true when every line reached the disk.
bool append_to_pelk_ini(Converter& c, const IniLine* lines, uint16_t count);

template <uint16_t N>
bool append_to_pelk_ini(Converter& c, const IniLine (&lines)[N]) {
  return append_to_pelk_ini(c, lines, N);
}

}  // namespace pelk
