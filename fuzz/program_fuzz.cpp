// The whole program: one input is a keystroke script and a set of v11 file
// images (program_input.h); the real driver runs on a fresh converter against
// the in-memory platform until it returns or exits.
//
// Checks:
// - the run ends: it returns 0, or 3 exactly when a step said "Can't write
//   ...!", "Disk Full!" or "can't create the new file?" (or 1 after "Pelk:
//   Bad stack size" for a bad command line, 2 after "Pelk: unexpected
//   argument" on the error channel for any other word, in both cases having
//   touched no file), or exits with 1 after "Pelk: end of input" on the
//   error channel (the key script used up) or after "DISK FULL!!!"; the
//   error channel holds nothing else but the platform's refusal of a
//   directory where the program wanted a file, once for each name;
// - no source file changed: every file of the input is as it was, unless it
//   is where an output goes (the output prefix followed by an output name);
// - each output this run created is well formed: PELK.SYS 3708 bytes,
//   CALLER.SYS a whole number of 222-byte records each beginning with 5, one
//   per whole USER.BBS record; V11AREAS.INI and V11EVENTS.INI end in CR LF
//   (their lines may hold CR or LF bytes taken from the records);
//   PELKV12.BAT and V11PELK.INI are lines ending in CR LF and nothing else;
//   a V11PELK.INI that was there before only grows, by such lines; a copy is
//   reported complete and equals its original, or is reported "Disk Full!";
// - when the run returned, or stopped on the full disk, no file is open.
// With a "#room" section the disk holds only that much more than the input
// files. The run is then made twice, limited and unlimited: an output that
// the limited run did not report as failed ("Can't write ...!", "DISK
// FULL!!!", "Disk Full!") must be what the unlimited run wrote.
//
// Key bytes from 0x80 to 0xEF stand for "y" and 0xF0 to 0xFE for Enter, so
// that random scripts answer yes often enough to reach every step.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "doubles/memory_platform.h"
#include "doubles/recorder.h"
#include "program/program.h"
#include "program_input.h"
#include "steps/copy_table.h"
#include "test_helpers.h"

namespace {

using namespace pelk;
using pelk::test::ends_with;
using pelk::test::MemoryNode;
using pelk::test::MemoryPlatform;

constexpr size_t kSystemRecordSize = 3708;
constexpr size_t kCallerRecordSize = 222;
constexpr size_t kUserRecordSize = 180;
constexpr char kEndOfInput[] = "Pelk: end of input\r\n";
constexpr char kDiskFull[] = "DISK FULL!!!\r\n";
constexpr char kBadStackSize[] = "Pelk: Bad stack size\r\n";
constexpr char kUnexpectedArgument[] = "Pelk: unexpected argument \"";

using Copy = pelk::CopyEntry;
constexpr const Copy (&kCopies)[pelk::kCopyTableSize] = pelk::kCopyTable;

struct Output {
  const char* name;    // as the converter spells it
  const char* report;  // as "Can't write" names it; none: "DISK FULL!!!"
};

enum OutputIndex {
  kPelkSys,
  kCallerSys,
  kAreasIni,
  kEventsIni,
  kPelkBat,
  kPelkIni
};

const Output kOutputs[] = {
    {"pelk.sys", "PELK.SYS"},         {"caller.sys", nullptr},
    {"V11AREAS.INI", "V11AREAS.INI"}, {"v11events.ini", "V11EVENTS.INI"},
    {"pelkv12.bat", "PELKV12.BAT"},   {"v11pelk.ini", "V11PELK.INI"},
};

// One run of the program and what it left behind.
struct Run {
  MemoryPlatform mp;
  test::Recorder rec;  // over mp; the converter's platform
  Converter c;
  std::map<std::string, MemoryNode> before;  // the input's entries
  int code;                       // exit code; -1 when the driver returned
  int returned;                   // the driver's result when it returned
  std::set<std::string> created;  // names created, as the converter spelt them

  std::string prefix() const { return c.output_prefix; }
  bool completed() const {
    return code == -1 && (returned == 0 || returned == 3);
  }
  bool disk_full() const;
  bool said(const std::string& text) const {
    return mp.transcript.find(text) != std::string::npos;
  }
};

[[noreturn]] void fail(const std::string& what, const Run& run) {
  const MemoryPlatform& mp = run.mp;
  std::fprintf(
      stderr, "program_fuzz: %s\n--- transcript tail:\n%s\n", what.c_str(),
      mp.transcript
          .substr(mp.transcript.size() > 600 ? mp.transcript.size() - 600 : 0)
          .c_str());
  std::abort();
}

// Nothing but lines that end in CR LF.
bool only_crlf_lines(const std::string& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' && (i + 1 >= s.size() || s[i + 1] != '\n')) return false;
    if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) return false;
  }
  return true;
}

std::string map_keys(const std::string& keys) {
  std::string mapped = keys;
  for (char& ch : mapped) {
    const uint8_t b = static_cast<uint8_t>(ch);
    if (b >= 0x80 && b <= 0xEF) ch = 'y';
    if (b >= 0xF0 && b <= 0xFE) ch = '\r';
  }
  return mapped;
}

bool Run::disk_full() const {
  return ends_with(mp.transcript, kDiskFull);
}

bool same_file(MemoryPlatform& mp, const std::string& a, const std::string& b) {
  return mp.base.same_file(&mp.base, a.c_str(), b.c_str()) == 1;
}

// The names the converter created, exactly as it spelt them.
std::set<std::string> created_names(const test::Recorder& rec) {
  std::set<std::string> names;
  for (const test::CallRecord& call :
       test::calls_of(rec, test::CallKind::kCreate))
    if (call.result >= 0) names.insert(call.name);
  return names;
}

std::string destination_of(const Copy& copy) {
  return copy.destination[0] != '\0' ? copy.destination : copy.source;
}

// Every name an output of this run may have: the prefix and an output name.
std::vector<std::string> output_names(const std::string& prefix) {
  std::vector<std::string> names;
  for (const Output& output : kOutputs)
    names.push_back(prefix + std::string(output.name));
  for (const Copy& copy : kCopies) {
    if (copy.only_with_prefix && prefix.empty()) continue;
    names.push_back(prefix + destination_of(copy));
  }
  return names;
}

bool is_copy_source(MemoryPlatform& mp, const std::string& key) {
  for (const Copy& copy : kCopies)
    if (same_file(mp, key, copy.source)) return true;
  return false;
}

// True when the run told the operator that the output did not come out whole.
bool reported(const Run& run, const Output& output) {
  if (output.report == nullptr) return run.disk_full();
  return run.said("Can't write " + run.prefix() + output.report + "!\r\n");
}

std::string copy_line(const Run& run, const Copy& copy, const char* result) {
  return "Copying " + std::string(copy.source) + " to " + run.prefix() +
         destination_of(copy) + ": " + result + "\r\n";
}

// A step's own line, at the start of a line: an answer typed at a prompt
// echoes behind the prompt, never there.
bool said_as_line(const Run& run, const std::string& line) {
  const std::string& t = run.mp.transcript;
  return t.rfind(line, 0) == 0 || t.find("\n" + line) != std::string::npos;
}

// A step said that something was not written whole: the run ends with 3.
bool failure_said(const Run& run) {
  for (const Output& output : kOutputs)
    if (output.report != nullptr &&
        said_as_line(run,
                     "Can't write " + run.prefix() + output.report + "!\r\n"))
      return true;
  for (const Copy& copy : kCopies)
    if (said_as_line(run, copy_line(run, copy, "Disk Full!")) ||
        said_as_line(run, copy_line(run, copy, "can't create the new file?")))
      return true;
  return false;
}

// The error channel without the platform's refusals of a directory at a
// name the program opens or creates, each said once as the hosts say it; a
// second copy of such a line stays, to be found.
std::string without_refusals(const std::string& errors) {
  const std::string kNotRegular = " is not a regular file\r\n";
  std::set<std::string> said;
  std::string rest;
  for (size_t at = 0; at < errors.size();) {
    const size_t found = errors.find("\r\n", at);
    const size_t end = found == std::string::npos ? errors.size() : found + 2;
    const std::string line = errors.substr(at, end - at);
    const bool refusal =
        line.compare(0, 6, "Pelk: ") == 0 && ends_with(line, kNotRegular);
    if (!refusal || !said.insert(line).second) rest += line;
    at = end;
  }
  return rest;
}

void check_ending(const Run& run) {
  const MemoryPlatform& mp = run.mp;
  const std::string errors = without_refusals(mp.errors);
  if (run.code == -1) {
    if (run.returned == 1) {
      if (!ends_with(mp.transcript, kBadStackSize) || !run.rec.calls.empty())
        fail("the driver gave 1 without a bad command line", run);
    } else if (run.returned == 2) {
      if (mp.errors.rfind(kUnexpectedArgument, 0) != 0 ||
          !mp.transcript.empty() || !run.rec.calls.empty())
        fail("the driver gave 2 without refusing the command line", run);
    } else if (run.returned != (failure_said(run) ? 3 : 0)) {
      fail("the driver returned " + std::to_string(run.returned), run);
    }
    if (!errors.empty() && run.returned != 2)
      fail("error output on a whole run: " + errors, run);
  } else if (run.code == 1) {
    const bool end_of_input = errors == kEndOfInput && mp.keys.empty();
    if (!end_of_input && !(run.disk_full() && errors.empty()))
      fail("exit 1 without end of input or a full disk: " + errors, run);
  } else {
    fail("exit code " + std::to_string(run.code), run);
  }
  if ((run.code == -1 || run.disk_full()) && test::open_handle_count(mp) != 0)
    fail("files left open", run);
}

void check_sources(Run& run) {
  MemoryPlatform& mp = run.mp;
  const std::vector<std::string> outputs = output_names(run.prefix());
  for (const auto& [key, node] : run.before) {
    auto now = mp.nodes.find(key);
    if (now == mp.nodes.end() || now->second.directory != node.directory)
      fail("an input entry vanished or changed kind: " + key, run);
    if (node.directory || now->second.bytes == node.bytes) continue;
    bool is_output = false;
    for (const std::string& output : outputs)
      if (same_file(mp, key, output)) is_output = true;
    if (!is_output || is_copy_source(mp, key))
      fail("a source file changed: " + key, run);
  }
}

void check_record_outputs(Run& run) {
  MemoryPlatform& mp = run.mp;
  const std::string prefix = run.prefix();
  auto shaped = [&](const Output& output) {
    return run.created.count(prefix + output.name) != 0 &&
           !reported(run, output);
  };
  auto bytes_of = [&](const Output& output) {
    return test::file_bytes(mp, prefix + output.name);
  };

  if (shaped(kOutputs[kPelkSys]) &&
      bytes_of(kOutputs[kPelkSys]).size() != kSystemRecordSize)
    fail("PELK.SYS is not 3708 bytes", run);

  if (shaped(kOutputs[kCallerSys])) {
    const std::string callers = bytes_of(kOutputs[kCallerSys]);
    if (callers.size() % kCallerRecordSize != 0)
      fail("CALLER.SYS is not whole records", run);
    for (size_t at = 0; at < callers.size(); at += kCallerRecordSize)
      if (callers[at] != 5) fail("a caller record does not begin with 5", run);
    auto users = run.before.find("USER.BBS");
    if (run.completed() && users != run.before.end() &&
        !users->second.directory &&
        callers.size() / kCallerRecordSize !=
            users->second.bytes.size() / kUserRecordSize)
      fail("CALLER.SYS does not hold one record per user", run);
  }

  for (const Output& output : {kOutputs[kAreasIni], kOutputs[kEventsIni]}) {
    const std::string bytes = bytes_of(output);
    if (shaped(output) && !bytes.empty() && !ends_with(bytes, "\r\n"))
      fail(std::string(output.report) + " does not end in CR LF", run);
  }

  if (shaped(kOutputs[kPelkBat]) &&
      !only_crlf_lines(bytes_of(kOutputs[kPelkBat])))
    fail("PELKV12.BAT holds a line without CR LF", run);

  const Output& ini = kOutputs[kPelkIni];
  if (reported(run, ini)) return;
  const std::string ini_bytes = bytes_of(ini);
  if (run.created.count(prefix + ini.name) != 0) {
    if (!only_crlf_lines(ini_bytes))
      fail("V11PELK.INI holds a line without CR LF", run);
    return;
  }
  for (const auto& [key, node] : run.before) {
    if (node.directory || !same_file(mp, key, prefix + ini.name)) continue;
    if (ini_bytes.compare(0, node.bytes.size(), node.bytes) != 0)
      fail("V11PELK.INI lost what it held", run);
    if (!only_crlf_lines(ini_bytes.substr(node.bytes.size())))
      fail("V11PELK.INI gained a line without CR LF", run);
  }
}

void check_copies(Run& run) {
  for (const Copy& copy : kCopies) {
    const std::string full = run.prefix() + destination_of(copy);
    if (run.created.count(full) == 0) continue;
    if (run.said(copy_line(run, copy, "Disk Full!"))) continue;
    if (!run.said(copy_line(run, copy, "complete")))
      fail("a copy was reported neither complete nor short: " + full, run);
    if (test::file_bytes(run.mp, full) != test::file_bytes(run.mp, copy.source))
      fail("a copy differs from its original: " + full, run);
  }
}

// Every output of the limited run that was not reported as failed holds
// what the unlimited run wrote.
void compare_outputs(const Run& limited, const Run& reference) {
  const std::string prefix = limited.prefix();
  if (prefix != reference.prefix())
    fail("the prefix depends on the disk", limited);
  auto same = [&](const std::string& name) {
    if (test::file_bytes(limited.mp, name) !=
        test::file_bytes(reference.mp, name))
      fail("an unreported output differs from a whole run: " + name, limited);
  };
  for (const Output& output : kOutputs)
    if (limited.created.count(prefix + output.name) != 0 &&
        !reported(limited, output))
      same(prefix + output.name);
  for (const Copy& copy : kCopies)
    if (limited.created.count(prefix + destination_of(copy)) != 0 &&
        !limited.said(copy_line(limited, copy, "Disk Full!")))
      same(prefix + destination_of(copy));
}

void run_program(Run& run, const fuzz::ProgramInput& input, bool limited) {
  MemoryPlatform& mp = run.mp;
  test::memory_platform_init(mp);
  mp.option_char = input.option_char;
  for (const std::string& directory : input.directories)
    test::add_directory(mp, directory);
  for (const auto& [name, bytes] : input.files) test::add_file(mp, name, bytes);
  if (limited) mp.disk_capacity = test::disk_used(mp) + input.room;
  mp.keys = map_keys(input.keys);
  run.before = mp.nodes;

  test::recorder_init(run.rec, &mp.base);
  run.c = Converter{};
  run.c.platform = &run.rec.base;
  run.returned = -2;
  run.code = test::run_until_exit(mp, [&] {
    run.returned = run_converter(run.c, input.command_line.c_str());
  });
  run.created = created_names(run.rec);

  check_ending(run);
  check_sources(run);
  check_record_outputs(run);
  check_copies(run);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::ProgramInput input = fuzz::decode_program_input(
      std::string(reinterpret_cast<const char*>(data), size));
  static Run* reference = new Run;
  run_program(*reference, input, false);
  if (input.room >= 0) {
    static Run* limited = new Run;
    run_program(*limited, input, true);
    compare_outputs(*limited, *reference);
  }
  return 0;
}
