// Checks of what only the Windows host does, in a scratch directory, for the
// Windows build (run by ctest, under wine when cross-compiled); what every
// host promises is the host contract's (tests/contract, run by
// contract_main.cpp). No test framework exists for that build, so each
// check prints what failed and the run ends with a "N passed, N failed"
// line.
//   windows_platform_check files      spellings, handles, lock file, option
//   char windows_platform_check keys-file  console output and keys from a file
//   windows_platform_check keys-pipe  the same with keys from a pipe
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/host_reports.h"
#include "platform/platform.h"
#include "windows/scratch_directory.h"

namespace {

using pelk::Platform;
using pelk::windows_checks::enter_scratch_directory;
using pelk::windows_checks::remove_tree;

int passed = 0;
int failed = 0;

void check(bool ok, const std::string& what) {
  if (ok) {
    ++passed;
    return;
  }
  ++failed;
  std::fprintf(stderr, "FAILED: %s\n", what.c_str());
}

void put(const char* name, const std::string& bytes) {
  const HANDLE h = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD put_count = 0;
  WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put_count,
            nullptr);
  CloseHandle(h);
}

std::string get(const char* name) {
  const HANDLE h =
      CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<none>";
  std::string bytes;
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(h, chunk, sizeof chunk, &got, nullptr) && got > 0)
    bytes.append(chunk, got);
  CloseHandle(h);
  return bytes;
}

// The spelling the directory holds for a name, "<none>" when missing.
std::string stored_name(const char* name) {
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA(name, &found);
  if (search == INVALID_HANDLE_VALUE) return "<none>";
  FindClose(search);
  return found.cFileName;
}

// A new file gets its last component in upper case, as DOS stores the
// names it makes; an existing entry keeps its spelling, as does a directory
// made.
void check_spellings(Platform* p) {
  int16_t h = p->create(p, "new.txt");
  check(h >= 0 && p->close(p, h) == 1, "create new.txt");
  check(stored_name("new.txt") == "NEW.TXT", "new file named in upper case");

  put("lower.txt", "old bytes");
  h = p->create(p, "LOWER.TXT");
  check(h >= 0 && p->close(p, h) == 1, "create over lower.txt");
  check(stored_name("LOWER.TXT") == "lower.txt" && get("lower.txt").empty(),
        "existing file emptied, spelling kept");

  CreateDirectoryA("sub", nullptr);
  h = p->create(p, "sub\\made.txt");
  check(h >= 0 && p->close(p, h) == 1, "create in a subdirectory");
  check(
      stored_name("sub\\made.txt") == "MADE.TXT" && stored_name("sub") == "sub",
      "only the last component in upper case");
  h = p->create(p, "sub/slash.txt");
  check(h >= 0 && p->close(p, h) == 1, "create with a forward slash");
  check(stored_name("sub\\slash.txt") == "SLASH.TXT", "name after a slash");

  check(p->make_directory(p, "Made") == 0, "make a directory");
  check(stored_name("made") == "Made", "typed spelling kept");
}

// Looking without writing, as a dry run does: what an open, a create or a
// make_directory would meet, and the free space.
void check_probes(Platform* p) {
  put("source.bbs", "v11 bytes");
  check(CreateHardLinkA("second.bbs", "source.bbs", nullptr) != 0,
        "make a hard link");
  put("probe.bbs", "12345");
  check(p->probe_output(p, "probe.bbs", pelk::kProbeCreate) == 5,
        "probe a file a create would empty");
  check(p->probe_output(p, "missing.bbs", pelk::kProbeCreate) == -1,
        "probe a name a create would make");
  check(p->probe_output(p, "missing.bbs", pelk::kAccessReadWrite) == -2,
        "probe a missing file to append to");
  check(p->probe_output(p, "nodir\\x.bbs", pelk::kProbeCreate) == -2,
        "probe a name in a missing directory");
  check(p->probe_output(p, "second.bbs", pelk::kAccessReadWrite) == -2,
        "probe a hard link");
  check(p->probe_output(p, "missing.bbs", pelk::kProbeDirectory) == -1 &&
            p->probe_output(p, "probe.bbs", pelk::kProbeDirectory) == -2,
        "probe a directory to make");
  check(get("missing.bbs") == "<none>" && get("probe.bbs") == "12345",
        "probing changed nothing");
  check(p->free_space(p, "") > 0, "free space of the current directory");
}

// The lock is a file of the directory that shares nothing; testing it
// makes none.
void check_lock_file(Platform* p) {
  check(p->test_output_directory_lock(p, "") == 0 &&
            get("PELKCONV.LCK") == "<none>",
        "testing the lock makes no lock file");
  check(p->lock_output_directory(p, "") == 0, "lock the output directory");
  check(stored_name("PELKCONV.LCK") == "PELKCONV.LCK",
        "the lock file is there");
  check(get("PELKCONV.LCK") == "<none>", "the lock file shares nothing");
  check(p->test_output_directory_lock(p, "") == -1, "test the held lock");
}

// The host keeps 32 files open at once, more than the file layer uses.
void check_handle_count(Platform* p) {
  put("data.bin", "abc");
  int16_t open[40];
  int count = 0;
  while (count < 40 && (open[count] = p->open(p, "data.bin", 0)) >= 0) ++count;
  check(count == 32, "32 handles at once, got " + std::to_string(count));
  for (int i = 0; i < count; ++i) p->close(p, open[i]);
}

// The lines a host instance of its own says, with a memory of its own.
std::string said;
void capture(Platform*, const char* text) {
  said += text;
}

// Names the run cannot open are said, a create never empties a file the
// run has open for reading, and the lock never takes a file it did not make.
void check_trust(Platform* host) {
  pelk::reports::ReportTables<256, 32, 128, 32> tables;
  pelk::reports::HostInstance own = {*host, tables.memory()};
  own.base.error_out = capture;
  Platform* p = &own.base;

  put("busy.bbs", "busy");
  const HANDLE busy =
      CreateFileA("busy.bbs", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  said.clear();
  check(p->open(p, "busy.bbs", pelk::kAccessRead) == -1, "open a busy file");
  check(p->open(p, "busy.bbs", pelk::kAccessRead) == -1, "open it again");
  check(said.rfind("Pelk: BUSY.BBS could not be opened: ", 0) == 0 &&
            said.find("\r\n") == said.size() - 2,
        "a busy file is said once: " + said);
  CloseHandle(busy);
  said.clear();
  check(p->open(p, "missing.bbs", pelk::kAccessRead) == -1 && said.empty(),
        "a missing file is not said: " + said);

  put("input.bbs", "v11 bytes");
  const int16_t reading = p->open(p, "input.bbs", pelk::kAccessRead);
  check(p->create(p, "INPUT.BBS") == -1, "create over an open input");
  check(get("input.bbs") == "v11 bytes", "the open input is unchanged");
  check(said.find("Pelk: INPUT.BBS is a file this run reads") == 0,
        "the refused create is said: " + said);
  check(p->same_file(p, "input.bbs", ".\\INPUT.BBS") == 1,
        "same file as the one opened");
  p->close(p, reading);

  CreateDirectoryA("foreign", nullptr);
  put("foreign\\PELKCONV.LCK", "not a lock");
  said.clear();
  check(p->lock_output_directory(p, "foreign\\") == 0,
        "a foreign PELKCONV.LCK does not stop the run");
  check(get("foreign\\PELKCONV.LCK") == "not a lock",
        "a foreign PELKCONV.LCK is left alone");
  check(said.find("Pelk: FOREIGN\\PELKCONV.LCK is not this converter's lock") ==
            0,
        "a foreign PELKCONV.LCK is said: " + said);
}

void check_option_character(Platform* p) {
  struct Case {
    const char* name;
    const char* value;  // nullptr: not set
    char expected;
  } cases[] = {
      {"SWITCHAR", nullptr, '/'}, {"SWITCHAR", "", '/'},
      {"SWITCHAR", "-", '-'},     {"SWITCHAR", "-abc", '-'},
      {"switchar", "+", '+'},  // variable names ignore case on Windows
      {"SWITCHAR", nullptr, '/'},
  };
  for (const Case& c : cases) {
    SetEnvironmentVariableA(c.name, c.value);
    check(p->option_character(p) == c.expected,
          std::string("SWITCHAR=") + (c.value ? c.value : "(unset)"));
  }
}

// Console output to a file in place of standard output: bytes unchanged,
// written at each CR LF and held otherwise until the next key read, error
// text after what came before it.
void check_console(Platform* p, bool from_pipe) {
  const std::string keys("a\r\n\x03\x00\xff", 6);
  HANDLE input = INVALID_HANDLE_VALUE;
  if (from_pipe) {
    HANDLE writer;
    CreatePipe(&input, &writer, nullptr, 0);
    DWORD put_count;
    WriteFile(writer, keys.data(), static_cast<DWORD>(keys.size()), &put_count,
              nullptr);
    CloseHandle(writer);
  } else {
    put("keys.bin", keys);
    input = CreateFileA("keys.bin", GENERIC_READ, FILE_SHARE_READ, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  const HANDLE output =
      CreateFileA("out.bin", GENERIC_READ | GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  SetStdHandle(STD_INPUT_HANDLE, input);
  SetStdHandle(STD_OUTPUT_HANDLE, output);
  SetStdHandle(STD_ERROR_HANDLE, output);

  const std::string shown("x\r\ny\n\x07\xff", 6);
  for (char ch : shown) p->console_out(p, static_cast<uint8_t>(ch), true);
  check(get("out.bin") == "x\r\n",
        "output written at CR LF, the rest held until a key read");
  std::string got;
  for (int i = 0; i < 8; ++i) {
    const int key = p->key_in(p);
    got += key < 0 ? std::string("<end>") : std::string(1, char(key));
  }
  check(got == keys + "<end><end>", "keys unchanged, then end of input");
  check(get("out.bin") == shown, "output bytes unchanged at the key read");
  for (char ch : std::string(5000, 'z'))
    p->console_out(p, static_cast<uint8_t>(ch), false);
  p->error_out(p, "ERR");
  check(get("out.bin").size() == 6 + 5000 + 3 &&
            get("out.bin").substr(0, 6) == shown,
        "a full buffer written out, error text after it");
  CloseHandle(output);
  CloseHandle(input);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "files";
  const std::string scratch = enter_scratch_directory("pelk-windows");
  if (scratch.empty()) {
    std::fprintf(stderr, "no scratch directory\n");
    return 1;
  }
  Platform* p = pelk::host_platform();
  if (mode == "files") {
    check_spellings(p);
    check_probes(p);
    check_lock_file(p);
    check_handle_count(p);
    check_trust(p);
    check_option_character(p);
  } else if (mode == "keys-file" || mode == "keys-pipe") {
    check_console(p, mode == "keys-pipe");
  } else {
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
  }
  SetCurrentDirectoryA("\\");
  remove_tree(scratch);
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
