// The whole program: one input is a keystroke script and a set of v11 file
// images (program_input.h); the real driver runs on a fresh converter against
// the in-memory platform until it returns or exits.
//
// Checks:
// - the run ends: it returns 0, or exits with 1 after "Pelk: end of input"
//   on the error channel (the key script used up) or after "DISK FULL!!!";
// - no source file changed: every file of the input is as it was, unless it
//   is where an output goes (the output prefix followed by an output name);
// - each output this run created is well formed: PELK.SYS 3708 bytes,
//   CALLER.SYS a whole number of 222-byte records each beginning with 5, one
//   per whole USER.BBS record; V11AREAS.INI and V11EVENTS.INI end in CR LF
//   (their lines may hold CR or LF bytes taken from the records);
//   PELKV12.BAT and V11PELK.INI are lines ending in CR LF and nothing else;
//   a V11PELK.INI that was there before only grows, by such lines; a copy
//   reported complete equals its original;
// - when the run returned, or stopped on the full disk, no file is open.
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

#include "doubles/memory_platform.h"
#include "program_input.h"
#include "shell/converter.h"

namespace {

using namespace pelk;
using pelk::test::MemoryNode;
using pelk::test::MemoryPlatform;

constexpr size_t kSystemRecordSize = 3708;
constexpr size_t kCallerRecordSize = 222;
constexpr size_t kUserRecordSize = 180;
constexpr char kEndOfInput[] = "Pelk: end of input\r\n";
constexpr char kDiskFull[] = "DISK FULL!!!\r\n";

struct Copy {
  const char* source;
  const char* destination;  // "" for the source's own name
  bool only_with_prefix;
};

const Copy kCopies[] = {
    {"newuser1.bbs", "newclr1.bbs", false},
    {"newuser2.bbs", "newclr2.bbs", false},
    {"qnewuser.bbs", "newclr.qst", false},
    {"anewuser.bbs", "newclr.ans", false},
    {"bulletin.bbs", "bulletin.1", false},
    {"question.bbs", "mainsect.qst", false},
    {"answers.bbs", "mainsect.ans", false},
    {"yell.bbs", "page.bbs", false},
    {"welcome1.bbs", "", true},
    {"welcome2.bbs", "", true},
    {"nopwd.bbs", "", true},
    {"dnldl.bbs", "", true},
    {"quotes.bbs", "", true},
    {"mailer.log", "pelknet.log", false},
    {"sysop.log", "pelk.log", false},
};

const char* const kRecordOutputs[] = {"pelk.sys",     "caller.sys",
                                      "V11AREAS.INI", "v11events.ini",
                                      "pelkv12.bat",  "v11pelk.ini"};

[[noreturn]] void fail(const std::string& what, const MemoryPlatform& mp) {
  std::fprintf(
      stderr, "program_fuzz: %s\n--- transcript tail:\n%s\n", what.c_str(),
      mp.transcript
          .substr(mp.transcript.size() > 600 ? mp.transcript.size() - 600 : 0)
          .c_str());
  std::abort();
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() &&
         s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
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

bool same_file(MemoryPlatform& mp, const std::string& a, const std::string& b) {
  return mp.base.same_file(&mp.base, a.c_str(), b.c_str()) == 1;
}

// The names the converter created, exactly as it spelt them.
std::set<std::string> created_names(const MemoryPlatform& mp) {
  std::set<std::string> names;
  for (const std::string& call : mp.calls) {
    if (call.compare(0, 7, "create ") != 0) continue;
    const size_t equals = call.rfind(" = ");
    if (equals == std::string::npos || call[equals + 3] == '-') continue;
    names.insert(call.substr(7, equals - 7));
  }
  return names;
}

// Every name an output of this run may have: the prefix and an output name.
std::vector<std::string> output_names(const char* prefix) {
  std::vector<std::string> names;
  for (const char* name : kRecordOutputs)
    names.push_back(prefix + std::string(name));
  for (const Copy& copy : kCopies) {
    if (copy.only_with_prefix && prefix[0] == '\0') continue;
    names.push_back(prefix + std::string(copy.destination[0] != '\0'
                                             ? copy.destination
                                             : copy.source));
  }
  return names;
}

bool is_copy_source(MemoryPlatform& mp, const std::string& key) {
  for (const Copy& copy : kCopies)
    if (same_file(mp, key, copy.source)) return true;
  return false;
}

void check_sources(MemoryPlatform& mp,
                   const std::map<std::string, MemoryNode>& before,
                   const char* prefix) {
  const std::vector<std::string> outputs = output_names(prefix);
  for (const auto& [key, node] : before) {
    auto now = mp.nodes.find(key);
    if (now == mp.nodes.end() || now->second.directory != node.directory)
      fail("an input entry vanished or changed kind: " + key, mp);
    if (node.directory || now->second.bytes == node.bytes) continue;
    bool is_output = false;
    for (const std::string& output : outputs)
      if (same_file(mp, key, output)) is_output = true;
    if (!is_output || is_copy_source(mp, key))
      fail("a source file changed: " + key, mp);
  }
}

void check_outputs(MemoryPlatform& mp,
                   const std::map<std::string, MemoryNode>& before,
                   const char* prefix_text, bool completed) {
  const std::string prefix = prefix_text;
  const std::set<std::string> created = created_names(mp);
  auto was_created = [&](const std::string& name) {
    return created.count(name) != 0;
  };

  const std::string pelk_sys = prefix + "pelk.sys";
  if (was_created(pelk_sys) &&
      test::file_bytes(mp, pelk_sys).size() != kSystemRecordSize)
    fail("PELK.SYS is not 3708 bytes", mp);

  const std::string caller_sys = prefix + "caller.sys";
  if (was_created(caller_sys)) {
    const std::string callers = test::file_bytes(mp, caller_sys);
    if (callers.size() % kCallerRecordSize != 0)
      fail("CALLER.SYS is not whole records", mp);
    for (size_t at = 0; at < callers.size(); at += kCallerRecordSize)
      if (callers[at] != 5) fail("a caller record does not begin with 5", mp);
    auto users = before.find("USER.BBS");
    if (completed && users != before.end() && !users->second.directory &&
        callers.size() / kCallerRecordSize !=
            users->second.bytes.size() / kUserRecordSize)
      fail("CALLER.SYS does not hold one record per user", mp);
  }

  for (const char* name : {"V11AREAS.INI", "v11events.ini"}) {
    const std::string full = prefix + name;
    if (!was_created(full)) continue;
    const std::string bytes = test::file_bytes(mp, full);
    if (!bytes.empty() && !ends_with(bytes, "\r\n"))
      fail(full + " does not end in CR LF", mp);
  }

  const std::string bat = prefix + "pelkv12.bat";
  if (was_created(bat) && !only_crlf_lines(test::file_bytes(mp, bat)))
    fail("PELKV12.BAT holds a line without CR LF", mp);

  const std::string ini = prefix + "v11pelk.ini";
  const std::string ini_bytes = test::file_bytes(mp, ini);
  if (was_created(ini)) {
    if (!only_crlf_lines(ini_bytes))
      fail("V11PELK.INI holds a line without CR LF", mp);
  } else {
    for (const auto& [key, node] : before) {
      if (node.directory || !same_file(mp, key, ini)) continue;
      if (ini_bytes.compare(0, node.bytes.size(), node.bytes) != 0)
        fail("V11PELK.INI lost what it held", mp);
      if (!only_crlf_lines(ini_bytes.substr(node.bytes.size())))
        fail("V11PELK.INI gained a line without CR LF", mp);
    }
  }

  for (const Copy& copy : kCopies) {
    const std::string destination =
        copy.destination[0] != '\0' ? copy.destination : copy.source;
    const std::string full = prefix + destination;
    if (!was_created(full)) continue;
    const std::string report = "Copying " + std::string(copy.source) + " to " +
                               full + ": complete\r\n";
    if (mp.transcript.find(report) == std::string::npos) {
      if (completed) fail("a copy was not reported complete: " + full, mp);
      continue;
    }
    if (test::file_bytes(mp, full) != test::file_bytes(mp, copy.source))
      fail("a copy differs from its original: " + full, mp);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::ProgramInput input = fuzz::decode_program_input(
      std::string(reinterpret_cast<const char*>(data), size));

  static MemoryPlatform* platform = new MemoryPlatform;
  MemoryPlatform& mp = *platform;
  test::memory_platform_init(mp);
  mp.option_char = input.option_char;
  for (const std::string& directory : input.directories)
    test::add_directory(mp, directory);
  for (const auto& [name, bytes] : input.files) test::add_file(mp, name, bytes);
  mp.keys = map_keys(input.keys);
  const std::map<std::string, MemoryNode> before = mp.nodes;

  static Converter* converter = new Converter;
  Converter& c = *converter;
  c = Converter{};
  c.platform = &mp.base;
  int returned = -2;
  const int code =
      test::run_until_exit(mp, [&] { returned = run_converter(c, ""); });

  const bool disk_full = ends_with(mp.transcript, kDiskFull);
  if (code == -1) {
    if (returned != 0)
      fail("the driver returned " + std::to_string(returned), mp);
    if (!mp.errors.empty()) fail("error output on a whole run", mp);
  } else if (code == 1) {
    const bool end_of_input = mp.errors == kEndOfInput && mp.keys.empty();
    if (!end_of_input && !(disk_full && mp.errors.empty()))
      fail("exit 1 without end of input or a full disk: " + mp.errors, mp);
  } else {
    fail("exit code " + std::to_string(code), mp);
  }
  const bool completed = code == -1;
  if ((completed || disk_full) && test::open_handle_count(mp) != 0)
    fail("files left open", mp);

  check_sources(mp, before, c.output_prefix);
  check_outputs(mp, before, c.output_prefix, completed);
  return 0;
}
