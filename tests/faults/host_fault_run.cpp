// Whole runs on the real host, one child process each. The child's records
// reach the parent through a file of fixed-size entries, written just before
// the host's exit ends the child (through the platform's exit or after the
// driver returned).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "doubles/fault_injector.h"
#include "faults/fault_run.h"
#include "program/program.h"
#include "test_helpers.h"

namespace pelk::test::faults {

namespace {

namespace fs = std::filesystem;

constexpr size_t kWireName = 128;  // the converter's names are far shorter
// A run that hangs is ended by SIGALRM, which the parent reports; a whole
// run takes a few milliseconds.
constexpr unsigned kChildSecondsAtMost = 120;

struct WireEnd {
  int32_t exited;  // 1: through the platform's exit
  int32_t code;
  uint32_t calls_seen;
  uint32_t records;
};

struct WireRecord {
  uint8_t kind, access;
  int16_t handle;
  uint16_t count;
  uint32_t offset;
  int32_t result;
  char name[kWireName], other[kWireName];
};

void copy_name(char (&to)[kWireName], const std::string& from) {
  if (from.size() >= kWireName) std::abort();  // the parent sees a crash
  std::memcpy(to, from.c_str(), from.size() + 1);
}

// The child's state that its last layer writes out before the host's exit.
struct ChildEnd {
  std::string path;
  FaultInjector* faults = nullptr;
  Recorder* recorder = nullptr;
};

ChildEnd child_end;

void write_end(bool exited, int code) {
  WireEnd end{exited ? 1 : 0, code, child_end.faults->calls_seen,
              static_cast<uint32_t>(child_end.recorder->calls.size())};
  std::FILE* out = std::fopen(child_end.path.c_str(), "wb");
  if (out == nullptr) std::abort();
  std::fwrite(&end, sizeof end, 1, out);
  for (const CallRecord& call : child_end.recorder->calls) {
    WireRecord w{};
    w.kind = static_cast<uint8_t>(call.kind);
    w.access = call.access;
    w.handle = call.handle;
    w.count = call.count;
    w.offset = call.offset;
    w.result = call.result;
    copy_name(w.name, call.name);
    copy_name(w.other, call.other);
    std::fwrite(&w, sizeof w, 1, out);
  }
  if (std::fclose(out) != 0) std::abort();
}

// The top layer's exit: the records first, then the host's exit.
void exit_after_writing(Platform* self, int code) {
  write_end(true, code);
  Platform* parent = wrapper_of(self).parent;
  parent->exit(parent, code);
}

bool redirect(const std::string& path, int flags, int fd) {
  const int opened = ::open(path.c_str(), flags, 0600);
  return opened >= 0 && dup2(opened, fd) >= 0 && ::close(opened) == 0;
}

[[noreturn]] void run_child(const std::string& run_dir,
                            const std::string& files) {
  if (!redirect(files + "/keys", O_RDONLY, STDIN_FILENO) ||
      !redirect(files + "/out", O_WRONLY | O_CREAT | O_TRUNC, STDOUT_FILENO) ||
      !redirect(files + "/err", O_WRONLY | O_CREAT | O_TRUNC, STDERR_FILENO) ||
      chdir(run_dir.c_str()) != 0)
    _exit(120);
  alarm(kChildSecondsAtMost);
  unsetenv("SWITCHAR");
  for (char letter = 'A'; letter <= 'Z'; ++letter)
    unsetenv((std::string("PELK_DRIVE_") + letter).c_str());

  static FaultInjector faults;
  static Recorder recorder;
  static PlatformWrapper top;
  fault_injector_init(faults, host_platform());
  recorder_init(recorder, &faults.base);
  top.base = pass_through_table();
  top.base.exit = exit_after_writing;
  top.parent = &recorder.base;
  child_end = ChildEnd{files + "/calls", &faults, &recorder};
  std::ifstream fault_file(files + "/fault");
  uint32_t call = 0, from_then_on = 0, accepts = 0;
  fault_file >> call >> from_then_on >> accepts;
  faults.fail_call = call;
  faults.from_then_on = from_then_on != 0;
  faults.write_accepts = static_cast<uint16_t>(accepts);
  fault_file.close();

  static Converter converter;
  converter.platform = &top.base;
  const int code = run_converter(converter, "");
  write_end(false, code);
  host_platform()->exit(host_platform(), code);
  _exit(121);  // the host's exit does not return
}

// Reads what the child left; false when it left no whole account.
bool read_end(const std::string& path, RunOutcome& out) {
  std::ifstream in(path, std::ios::binary);
  WireEnd end{};
  if (!in.read(reinterpret_cast<char*>(&end), sizeof end)) return false;
  out.exited = end.exited != 0;
  out.exit_code = end.code;
  out.call_count = end.calls_seen;
  for (uint32_t i = 0; i < end.records; ++i) {
    WireRecord w{};
    if (!in.read(reinterpret_cast<char*>(&w), sizeof w)) return false;
    CallRecord call;
    call.kind = static_cast<CallKind>(w.kind);
    call.name = w.name;
    call.other = w.other;
    call.handle = w.handle;
    call.access = w.access;
    call.count = w.count;
    call.offset = w.offset;
    call.result = w.result;
    out.calls.push_back(call);
  }
  return true;
}

// The platform handles that the records show opened or created and never
// closed. (A failed close has closed its handle all the same.)
int handles_left_open(const CallRecords& calls) {
  std::set<int16_t> open;
  for (const CallRecord& call : calls) {
    if ((call.kind == CallKind::kOpen || call.kind == CallKind::kCreate) &&
        call.result >= 0)
      open.insert(static_cast<int16_t>(call.result));
    if (call.kind == CallKind::kClose) open.erase(call.handle);
  }
  return static_cast<int>(open.size());
}

}  // namespace

RunOutcome run_converter_on_host(const Scenario& scenario, const Fault& fault) {
  char base[] = "/tmp/pelk-host-faults-XXXXXX";
  if (mkdtemp(base) == nullptr) std::abort();
  const std::string files = base;
  const std::string run_dir = files + "/run";
  fs::create_directory(run_dir);
  write_sample(run_dir);
  if (scenario.directory != nullptr)
    fs::create_directory(run_dir + "/" + scenario.directory);
  std::ofstream(files + "/keys", std::ios::binary) << scenario.keys;
  std::ofstream(files + "/fault")
      << fault.call << ' ' << (fault.from_then_on ? 1 : 0) << ' '
      << fault.write_accepts;

  std::fflush(nullptr);  // or the child's exit writes the parent's buffers
  const pid_t child = fork();
  if (child < 0) std::abort();
  if (child == 0) run_child(run_dir, files);
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }

  RunOutcome out;
  out.transcript = test::read_file(files + "/out");
  out.errors = test::read_file(files + "/err");
  const bool accounted = read_end(files + "/calls", out);
  // The host ends a run that it reported on with 3 where the program gave 0.
  if (WIFEXITED(status) && accounted && out.exit_code == 0 &&
      WEXITSTATUS(status) == 3 && !out.errors.empty())
    out.exit_code = 3;
  if (!WIFEXITED(status) || !accounted || WEXITSTATUS(status) != out.exit_code)
    out.errors += "child status " + std::to_string(status) +
                  (accounted ? "" : ", no account of its calls");
  if (WIFSIGNALED(status)) out.exit_code = 128 + WTERMSIG(status);
  out.open_handles = handles_left_open(out.calls);
  out.nodes = file_system_of(run_dir);
  fs::remove_all(files);
  return out;
}

}  // namespace pelk::test::faults
