// Whole runs of the converter on the sample installation, held in an
// in-memory platform or written into a temporary directory of the host,
// with at most one kind of injected fault, and the platform calls of a run
// as the recorder kept them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "doubles/memory_platform.h"
#include "doubles/recorder.h"

namespace pelk::test::faults {

// One fixed key script and the directory it needs.
struct Scenario {
  const char* name;
  std::string keys;
  const char* directory;  // made before the run; nullptr for none
  const char* prefix;     // the output prefix as the messages spell it
};

// The current directory; an existing subdirectory (entries 9 to 13 of the
// copy step run); a missing subdirectory that the dialogue makes; the
// current directory named ".", so that entries 9 to 13 meet their sources
// ("same file, skipping it").
const std::vector<Scenario>& scenarios();

// What to fail: call number `call` (1-based, 0 for none), once or from then
// on; a failed write accepts write_accepts bytes.
struct Fault {
  uint32_t call = 0;
  bool from_then_on = false;
  uint16_t write_accepts = 0;
};

using FileSystem = std::map<std::string, MemoryNode>;

struct RunOutcome {
  int exit_code = -1;   // run_converter's result, or the code given to exit
  bool exited = false;  // ended through the platform's exit
  std::string transcript, errors;
  CallRecords calls;
  uint32_t call_count = 0;  // as the fault injector counted them
  FileSystem nodes;         // the file system afterwards
  int open_handles = 0;
};

// The files and directories of examples/sample-installation.txt as the
// generator writes them, keyed as the double keys them. Loaded once.
const FileSystem& sample_installation();

// Writes the sample installation into the existing directory dir.
void write_sample(const std::string& dir);

// The files and directories under dir, keyed as the double keys them.
FileSystem file_system_of(const std::string& dir);

// A fresh platform holding the sample (and the scenario's directory) under a
// fault injector and a recorder, a fresh Converter, the whole program run
// through run_until_exit.
RunOutcome run_converter_once(const Scenario& scenario, const Fault& fault);

// The same run on the real host: the sample written into a fresh temporary
// directory, and a child process that changes into it and runs the whole
// program over a recorder and a fault injector wrapping host_platform(),
// with the key script as its standard input. The host's exit ends the
// child, so each run has one. open_handles counts the handles that the
// records show opened and never closed.
RunOutcome run_converter_on_host(const Scenario& scenario, const Fault& fault);

using RunFunction = RunOutcome (*)(const Scenario&, const Fault&);

// The key under which the double files a name: upper case, "/" for "\",
// no "./" in front, no trailing "/".
std::string file_key(const std::string& name);

// One recorded call with its handle resolved to the file it concerns.
struct Call {
  CallRecord record;
  std::string file;  // the key of that file (same_file: of its first name)
};

// The records in order, each handle taken to the file its open or create
// gave it until its close.
std::vector<Call> resolve_files(const CallRecords& calls);

}  // namespace pelk::test::faults
