// The report of an output file that did not reach the disk whole.
#pragma once

#include "steps/converter.h"

namespace pelk {

// "Can't write " + output prefix + upper_name + "!" and CR LF, through
// standard formatted output. upper_name is the file's name in upper case.
void report_cant_write(Converter& c, const char* upper_name);

}  // namespace pelk
