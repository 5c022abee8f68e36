// What a host tells the operator on the error channel when it refuses a file
// or cannot open or read one, shared by the hosts. Standard output, the
// transcript, never carries these lines.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace pelk::reports {

// The endings of the report lines about a file.
constexpr const char* kNotRegular = " is not a regular file";
constexpr const char* kLinked =
    " is a link to another file; it was not overwritten";
constexpr const char* kTooLarge = " is larger than 2 GiB";
constexpr const char* kAnInput =
    " is a file this run reads; it was not overwritten";
constexpr const char* kNotOpened = " could not be opened: ";
constexpr const char* kNotALock =
    " is not this converter's lock; it was left alone, and the directory is "
    "used without one";
constexpr const char* kNotRead = " could not be read: ";
constexpr const char* kNotPositioned = " could not be positioned: ";

// What one host instance remembers for its reports: the lines said, so that
// each is said once, and the names its handles were opened by. The tables
// are the host's (ReportTables), sized for it.
struct ReportMemory {
  char* lines;  // lines_kept lines, then one to build the next in
  uint16_t line_size;
  uint16_t lines_kept;
  uint16_t lines_said;  // of those kept
  bool said_any;        // also past the memory's end
  int16_t* handles;     // handle + 1 of each named entry, 0 when free
  char* names;          // names_kept names
  uint16_t name_size;
  uint16_t names_kept;
};

template <uint16_t LineSize, uint16_t LinesKept, uint16_t NameSize,
          uint16_t NamesKept>
struct ReportTables {
  char lines[LinesKept + 1][LineSize];
  int16_t handles[NamesKept];
  char names[NamesKept][NameSize];

  constexpr ReportMemory memory() {
    return ReportMemory{&lines[0][0], LineSize,     LinesKept, 0,        false,
                        handles,      &names[0][0], NameSize,  NamesKept};
  }
};

// Every host's instance: its table, then its memory. The Platform* a host
// member is called on leads here, so the reports of a call go to that
// instance's error channel and memory.
struct HostInstance {
  Platform base;  // first
  ReportMemory memory;
};

// Prints "Pelk: " before, the name in upper case, after and CR LF on self's
// error channel, unless the same line was printed before by that instance.
// The name is the one the program asked for, not the host's spelling of it.
void report(Platform* self, const char* before, const char* name,
            const char* after);

// The line of a converter that finds its output directory (output_prefix,
// empty for the current directory) held by another converter.
void report_directory_held(Platform* self, const char* output_prefix);

// The name a handle was opened by, for the reports about it: remembered at
// open, forgotten at close. name_of gives nullptr for a handle not known.
void remember_name(Platform* self, int16_t handle, const char* name);
void forget_name(Platform* self, int16_t handle);
const char* name_of(Platform* self, int16_t handle);
// The handle open under exactly that name, -1 when none is.
int16_t handle_named(Platform* self, const char* name);

// The code a run ends with: one that would say all went well (0) says 3
// when the host reported a file it refused or could not open, read or
// position, since then something was not read or written whole.
int exit_code(Platform* self, int code);

}  // namespace pelk::reports
