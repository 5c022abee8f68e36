// End-to-end runs of the built converter: the real binary in a temporary
// directory, keys piped on its standard input, both output channels captured.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "test_helpers.h"

namespace pelk::e2e {

struct RunResult {
  std::string out, err;
  int exit_code;  // the exit status; 128 + signal when killed; -1 on timeout
};

// How the keys reach the program's standard input.
enum class KeysVia {
  kPipe,    // a pipe, closed after the last key
  kFile,    // a regular file that holds them
  kClosed,  // none: standard input is not open at all
};

struct RunOptions {
  std::vector<std::string> env;   // "NAME=value" entries added
  std::vector<std::string> args;  // the command-line arguments
  // A command that runs the program (e.g. one that drops privileges): its
  // words, the first a full path, come before the program's own path. The
  // program's standard channels are set up before it starts.
  std::vector<std::string> command_prefix;
  KeysVia keys_via = KeysVia::kPipe;
};

// Runs pelkconv with its working directory set to dir and keys as the whole
// of its standard input (none with KeysVia::kClosed). The child's
// environment is this process's, less SWITCHAR and every PELK_DRIVE_<L>,
// plus the entries of options.env. A run that outlasts the time limit is
// killed and fails the current test.
RunResult run_pelkconv(const std::string& dir, const std::string& keys,
                       const RunOptions& options);

// The same with keys through a pipe, the given environment entries and
// arguments.
RunResult run_pelkconv(const std::string& dir, const std::string& keys,
                       const std::vector<std::string>& env = {},
                       const std::vector<std::string>& args = {});

// A run that the test drives as it goes: it sends keys when it likes and
// reads standard output as the program writes it. Standard output is a pipe
// of the smallest capacity, of which the test holds a write end too until it
// calls close_writer, so that it can fill the pipe itself. Standard error
// goes to /dev/null. The child is killed when the object goes.
struct LiveRun {
  LiveRun(const std::string& dir, const std::vector<std::string>& env = {});
  ~LiveRun();
  LiveRun(const LiveRun&) = delete;
  LiveRun& operator=(const LiveRun&) = delete;

  void send(const std::string& keys);
  // Reads until what was read ends with tail; false at the end of output or
  // after the time limit.
  bool read_until(const std::string& tail);
  // Writes bytes into the standard-output pipe from the test's own end.
  void fill(const std::string& bytes);
  void close_writer();
  size_t capacity() const;  // of the standard-output pipe, in bytes
  // Waits until the pipe holds count unread bytes; false after the limit.
  bool wait_unread(size_t count) const;
  // Sends the signal, reads the rest of the output and waits for the end.
  // Gives the exit status, 128 + signal when killed.
  int stop(int signal_number);

  pid_t pid = -1;
  int keys = -1, out = -1, out_writer = -1;
  std::string shown;  // standard output read so far
};

// A fresh directory under /tmp, removed with all its contents at the end.
struct TempDir {
  std::string path;
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

using test::read_file;  // "" when unreadable
// Writes the file whole or fails the test.
void write_file(const std::string& path, const std::string& bytes);
bool file_exists(const std::string& path);  // any kind of entry

// Held by a test whose runs answer the host's root ("\\" or "/"), where
// every run takes the converter's output-directory lock on "/": two such
// tests at once (ctest -j, or a second suite) would refuse each other. It
// waits for the others through a lock file of its own under /tmp, since the
// test must not hold the lock on "/" that the converter it starts takes.
struct HostRootTurn {
  int fd = -1;
  HostRootTurn();
  ~HostRootTurn();
  HostRootTurn(const HostRootTurn&) = delete;
  HostRootTurn& operator=(const HostRootTurn&) = delete;
};

// A tmpfs of the given size mounted on a new directory at `at` for the life
// of the object (needs root). When the mount is refused, mounted is false and
// error holds errno; skip_reason() then says why for GTEST_SKIP.
struct SmallDisk {
  std::string path;
  bool mounted = false;
  int error = 0;
  SmallDisk(const std::string& at, uint64_t bytes);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  std::string skip_reason() const;
};

uint64_t page_size();  // tmpfs sizes count whole pages

// Writes the files that the description names (tools/installation.h) into
// dir. Gives 0, or 1 after printing what is wrong on standard error.
int make_installation(const std::string& description, const std::string& dir);

}  // namespace pelk::e2e
