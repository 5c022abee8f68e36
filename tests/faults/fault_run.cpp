/*
 * Runs the whole converter in memory on a sample installation, with at most one kind of fault
 * injected, and returns what the run left behind. The sample is generated once in a temporary host
 * directory, read back as a map of nodes and cached; each run starts from its own copy of that
 * map. Calls go from the converter through the recorder and the fault injector to the memory
 * platform, so the records hold the results the converter saw, injected failures included.
 * resolve_files later ties the recorded handles to file keys.
 */
#include "faults/fault_run.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "doubles/fault_injector.h"
#include "installation.h"
#include "program/program.h"
#include "step_answers.h"
#include "test_helpers.h"

namespace pelk::test::faults {

namespace {

namespace fs = std::filesystem;

// y to every step, and the batch file's name. The empty line behind the name
// answers the prompt again when the batch file would not open, which ends
// that step and keeps the script in step with the questions; in a clean run
// it is a blank answer after which the next question comes again.
const std::string kStepAnswers = every_step_answers("PELK\r\r");

fs::path sample_description() {
  // tests/faults/ -> the repository root.
  return fs::path(__FILE__).parent_path().parent_path().parent_path() /
         "examples" / "sample-installation.txt";
}

FileSystem load_sample() {
  // mkdtemp writes the final name over the X's, so this must be a writable array.
  char dir[] = "/tmp/pelk-faults-XXXXXX";
  if (mkdtemp(dir) == nullptr) std::abort();
  write_sample(dir);
  FileSystem nodes = file_system_of(dir);
  // The nodes already hold the file contents, so nothing reads the host directory after this.
  fs::remove_all(dir);
  return nodes;
}

}  // namespace

const std::vector<Scenario>& scenarios() {
  static const std::vector<Scenario> all = {
      {"current directory", "\r" + kStepAnswers, nullptr, ""},
      {"existing subdirectory", "V12\r" + kStepAnswers, "V12", "V12\\"},
      {"new subdirectory", "NEW12\ry\r" + kStepAnswers, nullptr, "NEW12\\"},
      {"current directory by another name", ".\r" + kStepAnswers, nullptr,
       ".\\"},
  };
  return all;
}

void write_sample(const std::string& dir) {
  static const std::string description = test::read_file(sample_description());
  // An empty text counts as unreadable: without a sample no run could be judged, so the test
  // program stops here.
  if (description.empty()) {
    std::fprintf(stderr, "cannot read %s\n", sample_description().c_str());
    std::abort();
  }
  std::string error;
  if (make_installation(description, dir, error) != 0) {
    std::fprintf(stderr, "sample installation: %s\n", error.c_str());
    std::abort();
  }
}

FileSystem file_system_of(const std::string& dir) {
  // A throwaway platform files the names, so they get the same keys as names used during a run.
  MemoryPlatform mp;
  memory_platform_init(mp);
  // The iterator gives a directory before its contents. The order among siblings is unspecified
  // but has no effect, since the result is a sorted map.
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(entry.path(), dir).generic_string();
    if (entry.is_directory())
      add_directory(mp, name);
    else
      add_file(mp, name, test::read_file(entry.path()));
  }
  return mp.nodes;
}

const FileSystem& sample_installation() {
  static const FileSystem nodes = load_sample();
  return nodes;
}

RunOutcome run_converter_once(const Scenario& scenario, const Fault& fault) {
  MemoryPlatform mp;
  memory_platform_init(mp);
  // This is a copy, so what the run writes or deletes never reaches the cached sample.
  mp.nodes = sample_installation();
  if (scenario.directory != nullptr) add_directory(mp, scenario.directory);
  mp.keys = scenario.keys;
  FaultInjector faults;
  fault_injector_init(faults, &mp.base);
  faults.fail_call = fault.call;
  faults.from_then_on = fault.from_then_on;
  faults.write_accepts = fault.write_accepts;
  Recorder rec;
  recorder_init(rec, &faults.base);

  auto converter = std::make_unique<Converter>();
  converter->platform = &rec.base;
  int returned = -1;
  // A code of -1 means that the program returned by itself, and its result is then in returned.
  // Exiting with 0 and returning 0 thus give the same exit_code and differ only in exited.
  const int code =
      run_until_exit(mp, [&] { returned = run_converter(*converter, ""); });

  RunOutcome out;
  out.exited = code != -1;
  out.exit_code = out.exited ? code : returned;
  out.transcript = std::move(mp.transcript);
  out.errors = std::move(mp.errors);
  out.calls = std::move(rec.calls);
  out.call_count = faults.calls_seen;
  out.open_handles = open_handle_count(mp);
  out.nodes = std::move(mp.nodes);
  return out;
}

std::string file_key(const std::string& name) {
  return name_key(name);
}

std::vector<Call> resolve_files(const CallRecords& calls) {
  std::map<int16_t, std::string> open_files;  // platform handle -> file key
  std::vector<Call> resolved;
  for (const CallRecord& record : calls) {
    Call call{record, ""};
    switch (record.kind) {
      case CallKind::kOpen:
      case CallKind::kCreate:
        // A failed open or create still names its file but maps no handle. Handles may be reused:
        // if A is opened as 5 and closed, and B is then opened as 5, later calls on 5 belong to B.
        call.file = file_key(record.name);
        if (record.result >= 0)
          open_files[static_cast<int16_t>(record.result)] = call.file;
        break;
      case CallKind::kRead:
      case CallKind::kWrite:
      case CallKind::kSeek:
      case CallKind::kClose: {
        auto it = open_files.find(record.handle);
        // This leaves the switch, not the loop: the record is still kept, with an empty file.
        if (it == open_files.end()) break;
        call.file = it->second;
        // The mapping ends even if the close failed; the name was copied before the entry goes.
        if (record.kind == CallKind::kClose) open_files.erase(it);
        break;
      }
      default: call.file = file_key(record.name); break;
    }
    resolved.push_back(call);
  }
  return resolved;
}

}  // namespace pelk::test::faults
