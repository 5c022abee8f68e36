// What a host tells the operator on the error channel when it refuses a file
// or cannot read one, shared by the hosts. Standard output, the transcript,
// never carries these lines.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace pelk::reports {

// The endings of the report lines about a file.
constexpr const char* kNotRegular = " is not a regular file";
constexpr const char* kLinked =
    " is a link to another file; it was not overwritten";
constexpr const char* kTooLarge = " is larger than 2 GiB";
constexpr const char* kNotRead = " could not be read: ";
constexpr const char* kNotPositioned = " could not be positioned: ";
constexpr const char* kNotOpened = " could not be opened: ";

// Prints "Pelk: " before, the name in upper case, after and CR LF on the
// error channel, unless the same line was printed before in this run. The
// name is the one the program asked for, not the host's spelling of it.
void report(Platform* platform, const char* before, const char* name,
            const char* after);

// The line of a converter that finds its output directory (output_prefix,
// empty for the current directory) held by another converter.
void report_directory_held(Platform* platform, const char* output_prefix);

// The name a handle was opened by, for the reports about it: remembered at
// open, forgotten at close. name_of gives nullptr for a handle not known.
void remember_name(int16_t handle, const char* name);
void forget_name(int16_t handle);
const char* name_of(int16_t handle);

}  // namespace pelk::reports
