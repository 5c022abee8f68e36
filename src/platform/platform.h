// The host boundary: every console, file, directory and process service the
// converter needs, as one table of functions. Nothing above this header calls
// the operating system. One instance per host (posix.cpp, windows.cpp). The
// tests put their own instances in its place: an in-memory platform, and a
// recorder and a fault injector that each hold a parent instance (the host's
// or another double) and pass every call on to it.
#pragma once

#include <cstdint>

namespace pelk {

enum : uint8_t { kAccessRead = 0, kAccessWrite = 1, kAccessReadWrite = 2 };

// The codes key_in gives for keys that have no character of their own. The
// line editor reads right arrow as its recall-one key (Ctrl-D) and left arrow
// as its erase-one key (BS), so every host delivers them as those codes.
enum : int {
  kKeyUnknown = 0,    // any other cursor, function or extended key
  kKeyRecallOne = 4,  // right arrow, the same code as Ctrl-D
  kKeyEraseOne = 8,   // left arrow, the same code as BS
};
enum : int16_t { kAttributeDirectory = 0x10 };

// What probe_output is asked about, beside the access codes 1 and 2 of an
// open for writing.
enum : uint8_t { kProbeCreate = 3, kProbeDirectory = 4 };

struct Platform {
  // Writes one byte to the console. `standard` marks standard character
  // output, during which the host may act on the break key; direct output
  // never does. Output may be buffered, but it reaches the host at every
  // line end (CR LF), before every key_in and at exit.
  void (*console_out)(Platform* self, uint8_t ch, bool standard);

  // Flushes console output, then waits for one key without echo and gives
  // its code, 0 to 255: a character key its character code, right arrow
  // kKeyRecallOne, left arrow kKeyEraseOne, any other key without a
  // character (cursor, function, extended keys) one kKeyUnknown. When input
  // is not a terminal its bytes come as they are, one code each. A host may
  // have a key that ends the program at a prompt (POSIX: the terminal's quit
  // key, Ctrl-\; Windows: Ctrl-Break): it then gives no code but ends the
  // program as the break key does while it works, after CR LF. Gives -1 at
  // end of input or on a read error.
  int (*key_in)(Platform* self);

  // Writes a text to the error channel at once (standard error).
  void (*error_out)(Platform* self, const char* text);

  // Opens an existing file with access code 0 (read), 1 (write) or 2 (read
  // and write), positioned at its start. Gives the host handle (0 or more);
  // -1 when the file is missing or the host refuses: anything but a regular
  // file, a file of 2 GiB or more, and for writing a name that is a link or
  // a file that another name also reaches. A refusal is reported on the
  // error channel, once per name.
  int16_t (*open)(Platform* self, const char* name, uint8_t access);

  // Makes the file, or empties an existing one, opened for reading and
  // writing. Gives the host handle; -1 when the host refuses: an existing
  // entry that is not a regular file, is a link or is a file that another
  // name also reaches (reported as open reports it, and left as it was).
  int16_t (*create)(Platform* self, const char* name);

  // Reads up to count bytes at the file pointer. Gives the number delivered;
  // fewer than count at end of file or on an error, 0 for a bad handle. An
  // error, unlike the end, is reported on the error channel with the name.
  uint16_t (*read)(Platform* self, int16_t handle, void* dest, uint16_t count);

  // Writes count bytes at the file pointer. Gives the number accepted; fewer
  // than count only when the host refused the rest (disk full, I/O error).
  uint16_t (*write)(Platform* self, int16_t handle, const void* src,
                    uint16_t count);

  // Moves the file pointer to an absolute offset. Gives the new offset; -1
  // when the host refuses (reported on the error channel with the name).
  int32_t (*seek)(Platform* self, int16_t handle, uint32_t offset);

  // Closes the handle. Gives 1 when it closed cleanly, 0 on any failure.
  int16_t (*close)(Platform* self, int16_t handle);

  // Gives the attribute bits of the named file or directory
  // (kAttributeDirectory for a directory); -1 when the name does not exist.
  int16_t (*attributes)(Platform* self, const char* name);

  // Makes a directory. Gives 0 when it was made, -1 otherwise (also when an
  // entry of that name already exists).
  int16_t (*make_directory)(Platform* self, const char* name);

  // The command-line option character, looked up afresh on every call; 0
  // when the host has none.
  char (*option_character)(Platform* self);

  // Gives 1 when both names exist and denote the same file (by identity,
  // not by spelling); 0 when they do not (also when either is missing); -1
  // when the host cannot tell.
  int16_t (*same_file)(Platform* self, const char* a, const char* b);

  // Flushes console output, restores the terminal and ends the program with
  // the code. Never returns, neither on a host nor in a double (the
  // in-memory platform jumps back to the test that ran the program), so
  // nothing after a call runs.
  void (*exit)(Platform* self, int code);

  // Takes the output directory that output_prefix names (empty: the current
  // directory) for this run alone, until the program ends. Gives 0 when it
  // is held, and also when it cannot be held for a reason other than
  // another holder (a missing directory, where nothing can be written, or a
  // file system without locks, where the run goes on unguarded); -1, after
  // the report on the error channel, when another converter holds it. A
  // host that runs one program at a time gives 0 at once.
  int16_t (*lock_output_directory)(Platform* self, const char* output_prefix);

  // What an open of the name with access 1 or 2, a create (kProbeCreate) or
  // make_directory (kProbeDirectory) would meet, found without changing
  // anything. Gives the size of the regular file that the open would open or
  // the create would empty; -1 when there is no entry of that name and the
  // create or make_directory would make it; -2 when the call would fail: a
  // missing file for an open, an entry for make_directory, a directory that
  // may not be written, or a name the host refuses (reported on the error
  // channel as open and create report it).
  int64_t (*probe_output)(Platform* self, const char* name, uint8_t intent);

  // The bytes this program may still write on the file system that holds
  // the directory (empty: the current one); -1 when the host cannot tell.
  int64_t (*free_space)(Platform* self, const char* directory);

  // Gives what lock_output_directory would give, with its report, but makes
  // nothing: a host whose lock is a lock file only looks whether another
  // converter holds it; a host whose lock writes nothing may take it.
  int16_t (*test_output_directory_lock)(Platform* self,
                                        const char* output_prefix);

  // Writes out the console output held so far. Gives 1 when all console
  // output since the start has reached standard output; 0, after a line on
  // the error channel with the host's reason, when some write of it failed
  // (a full disk, a pipe closed early). A host whose character output cannot
  // tell gives 1.
  int16_t (*flush_console)(Platform* self);
};

// The instance for the host this program was built for.
Platform* host_platform();

// The host this program was built for, for the texts above the boundary
// that say what differs by host: the usage text, and the line end of the
// texts a shell shows (--help, --version), which is the host's own.
enum class HostKind : uint8_t { kPosix, kWindows, kDos };
#if defined(PELK_DOS)
inline constexpr HostKind kThisHost = HostKind::kDos;
#elif defined(_WIN32)
inline constexpr HostKind kThisHost = HostKind::kWindows;
#else
inline constexpr HostKind kThisHost = HostKind::kPosix;
#endif

}  // namespace pelk
