// The host contract: what platform.h promises, written once as plain checks
// over a Platform*, and run against every host and against the in-memory
// double (which is proven so to behave like a host). The same source builds
// into GoogleTest cases (host_contract_test.cpp: the POSIX host and the
// double), a Windows program run under wine (tests/windows/contract_main.cpp)
// and a DOS program run under DOSBox (tests/dos/contract_main.cpp), so it
// uses nothing the DOS build lacks: no library beyond <cstring>, no
// allocation, fixed buffers.
//
// Conventions every host repeats, which the checks hold them to:
// - A handle is 0 or more, and -1 means the call failed: no handle, nothing
//   opened, nothing left behind. DOS hands out handles from 5, after its five
//   standard ones (input, output, error, AUX, PRN), and the Windows host and
//   the double number theirs the same way; the POSIX host gives its
//   descriptors. Every host gives a freed number out again.
// - A call on a handle the host did not give, or gave and took back, does
//   nothing and fails: read and write give 0, seek -1, close 0.
// - Names are looked up without regard to the case of A to Z, with "\" as
//   the separator, "." and ".." as DOS takes them; "DIR\" names the
//   directory DIR. (What "FILE\" names differs: DOS takes it as the file,
//   the other hosts as nothing.)
// - attributes gives the bits DOS knew; the directory bit alone tells a
//   directory, as others may be set beside it (DOS's archive bit).
// - A refusal (anything but a regular file, a file of 2 GiB or more, a
//   second name of a file for writing) gives -1 and one line on the error
//   channel, "Pelk: NAME<why>" and CR LF, with the name as the program asked
//   for it, in upper case; the same line is said once per run (as far as
//   the host's memory of lines goes: the DOS build's is small, and its run
//   of these checks stays within it). A missing name is no refusal and says
//   nothing. A failed read or seek is said likewise, with the host's reason.
//
// Not checked here: exit, which ends the program (the end-to-end tests see
// its code), and option_character, which comes from each host's own
// settings (each host's own tests).
//
// Where a host truly differs, a field of Host below says how, and the
// check's comment says what that host promises instead.
//
// Adding a promise: write a check function in host_contract.cpp and add it
// to kChecks; every runner picks it up by its name.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace pelk::contract {

// One host as the checks see it: its platform, the few things a runner must
// do outside the platform to set a check up, and where the host differs by
// the contract's own leave. A hook left null skips the checks that need it,
// with a message. Every member has its default, and runners name the
// members they set, so a hook added here is null for a runner that has not
// caught up.
struct Host {
  Platform* platform = nullptr;
  void* context = nullptr;  // the runner's own

  // 5 where handles are numbered after DOS's standard ones; 0 where the host
  // numbers them its own way (POSIX: descriptors).
  int16_t first_handle = 0;
  // A host that runs one program at a time (DOS) or holds no other program
  // (the double) gives 0 from the lock at once, however often it is taken.
  bool one_program_at_a_time = false;
  // A name that is a device on this host ("CON", "/dev/null"); null: none.
  const char* device_name = nullptr;

  // Starts keeping what the host writes to its error channel; errors_end
  // stops and gives it (valid until the next errors_begin). Every runner
  // sets these two.
  void (*errors_begin)(Host* self) = nullptr;
  const char* (*errors_end)(Host* self) = nullptr;

  // Makes a second name (a hard link) of an existing file; null on a host
  // without links (DOS, the double).
  bool (*make_hard_link)(Host* self, const char* existing,
                         const char* name) = nullptr;
  // Makes a symbolic link; null on a host whose runner cannot make one.
  bool (*make_symbolic_link)(Host* self, const char* target,
                             const char* name) = nullptr;
  // Makes a file of 3 GiB without spending the disk on it; null where the
  // file system cannot hold one (DOS's FAT, the double).
  bool (*make_huge_file)(Host* self, const char* name) = nullptr;
  // Starts keeping what reaches the host's console output (standard
  // output); output_text gives what has reached it so far, the keeping going
  // on (valid until the next call); output_end stops.
  void (*output_begin)(Host* self) = nullptr;
  const char* (*output_text)(Host* self) = nullptr;
  void (*output_end)(Host* self) = nullptr;
  // Puts the bytes on the host's standard input, as piped input, for
  // key_in; null where keys cannot be scripted. Once per process: the host
  // remembers the end of its input.
  bool (*feed_keys)(Host* self, const char* bytes, uint16_t count) = nullptr;
};

// Where a check's results go. result is called for every expectation, with
// detail "" when it passed; skip once when the check cannot run here, after
// which the check returns.
struct Reporter {
  void (*result)(Reporter* self, bool passed, const char* what,
                 const char* detail);
  void (*skip)(Reporter* self, const char* why);
};

struct Check {
  const char* name;
  void (*run)(Host& host, Reporter& reporter);
};

extern const Check kChecks[];
extern const uint16_t kCheckCount;

// For the runners without a test framework: runs every check, each in the
// current directory (checks keep to names of their own), and prints a line
// per check ("PASS name", "FAIL name: what (detail)" for each failed
// expectation, "SKIP name: why"), then "N passed, N failed, N skipped".
// Gives the number of checks that failed.
uint16_t run_all(Host& host, void (*print)(void* context, const char* text),
                 void* context);

}  // namespace pelk::contract
