// A platform for tests: an in-memory file system with directories and a
// scripted console. It has no parent; the recorder and the fault injector
// (recorder.h, fault_injector.h) stack over it. Pass &mp.base, or the top
// double over it, wherever a Platform* is wanted.
//
// Names are looked up ignoring case, with "\" and "/" the same, "." and ".."
// resolved and trailing separators ignored. The current directory, "/", "X:"
// and "X:\" always exist as directories. add_file makes the missing parent
// directories of its name. What it refuses (a directory as a file, a seek
// beyond 2 GiB) it reports in errors as the hosts do, once per line; the
// host contract (tests/contract) holds it to what the hosts promise.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace pelk::test {

struct MemoryNode {
  bool directory = false;
  std::string bytes;
};

struct MemoryHandle {
  bool open = false;
  std::string key;   // the file's normalised name
  std::string name;  // as the program asked for it, for the reports
  uint8_t access = 0;
  uint32_t position = 0;
};

struct MemoryPlatform {
  Platform base;  // first, so that a Platform* leads back here

  // File system, keyed by the normalised name.
  std::map<std::string, MemoryNode> nodes;
  std::vector<MemoryHandle> handles;  // entry i is platform handle 5 + i
  int64_t disk_capacity = -1;         // total bytes of all files; -1 = no limit

  // Console.
  std::string keys;            // consumed by key_in; -1 once used up
  std::string transcript;      // every console byte
  std::string channels;        // per transcript byte: 'd' direct, 's' standard
  std::string errors;          // everything given to error_out
  std::set<std::string> said;  // the report lines said, once per run
  char option_char = 0;        // 0: the host has none
  // flush_console: 0 and this line on the error channel when set.
  std::string console_failure;

  // Exit: the code given to exit, -1 while the program has not exited.
  int exit_code = -1;
  bool exit_armed = false;
  std::jmp_buf exit_jump;
};

void memory_platform_init(MemoryPlatform& mp);

void add_file(MemoryPlatform& mp, const std::string& name,
              const std::string& bytes);
void add_directory(MemoryPlatform& mp, const std::string& name);
bool has_file(const MemoryPlatform& mp, const std::string& name);
bool has_directory(const MemoryPlatform& mp, const std::string& name);
// The file's bytes; empty when there is no such file.
std::string file_bytes(const MemoryPlatform& mp, const std::string& name);
// Bytes of all files together, as disk_capacity counts them.
int64_t disk_used(const MemoryPlatform& mp);
// Number of platform handles open now.
int open_handle_count(const MemoryPlatform& mp);
// The key under which nodes holds a name: upper case, "/" for "\", "." and
// ".." resolved, no trailing separator (but "X:/" stays a root).
std::string name_key(const std::string& name);
// Runs fn with exit armed. Gives the exit code when fn ended by calling the
// platform's exit, -1 when it returned normally. An exit while nothing is
// armed aborts the test program with a message.
int run_until_exit(MemoryPlatform& mp, const std::function<void()>& fn);

}  // namespace pelk::test
