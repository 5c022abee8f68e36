// Checks of the Windows host in a scratch directory, for the Windows build
// (run by ctest, under wine when cross-compiled). No test framework exists
// for that build, so each check prints what failed and the run ends with a
// "N passed, N failed" line.
//   windows_platform_check files      names, transfers, handles, option char
//   windows_platform_check keys-file  console output and keys from a file
//   windows_platform_check keys-pipe  the same with keys from a pipe
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace {

using pelk::Platform;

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

char scratch[MAX_PATH];

// A fresh directory each run: wine reuses process ids, and a directory an
// earlier check could not remove (a lock file still pending deletion) must
// not make the next check fail.
bool enter_scratch_directory() {
  char base[MAX_PATH];
  if (GetTempPathA(sizeof base, base) == 0) return false;
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    std::snprintf(scratch, sizeof scratch, "%spelk-windows-%lu-%u", base,
                  GetCurrentProcessId(), attempt);
    if (CreateDirectoryA(scratch, nullptr))
      return SetCurrentDirectoryA(scratch);
    if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

void remove_tree(const std::string& dir) {
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA((dir + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        remove_tree(dir + "\\" + name);
      else
        DeleteFileA((dir + "\\" + name).c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  RemoveDirectoryA(dir.c_str());
}

void check_create_and_transfers(Platform* p) {
  int16_t h = p->create(p, "new.txt");
  check(h >= 0, "create new.txt");
  check(p->write(p, h, "hello", 5) == 5, "write 5");
  check(p->seek(p, h, 1) == 1, "seek 1");
  char bytes[16];
  check(p->read(p, h, bytes, 3) == 3 && std::memcmp(bytes, "ell", 3) == 0,
        "read 3 after seek");
  check(p->read(p, h, bytes, 16) == 1, "read short at end of file");
  check(p->seek(p, h, 100000) == 100000, "seek past the end");
  check(p->seek(p, h, 0xFFFFFFFFu) == -1, "seek beyond 31 bits refused");
  check(p->close(p, h) == 1, "close");
  check(p->close(p, h) == 0, "close twice");
  check(stored_name("new.txt") == "NEW.TXT", "new file named in upper case");

  // An existing entry is emptied and keeps its spelling.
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

  // One write of more than a buffer and its reading back.
  static char big[60000], back[60000];
  for (size_t i = 0; i < sizeof big; ++i) big[i] = static_cast<char>(i * 7);
  h = p->create(p, "big.bin");
  check(p->write(p, h, big, sizeof big) == sizeof big, "write 60000");
  check(p->seek(p, h, 0) == 0, "seek back");
  check(p->read(p, h, back, sizeof back) == sizeof back &&
            std::memcmp(big, back, sizeof big) == 0,
        "read 60000 back");
  check(p->close(p, h) == 1, "close big.bin");
}

void check_opens(Platform* p) {
  put("data.bin", "abc");
  char byte;
  struct Case {
    const char* name;
    uint8_t access;
    bool opens, reads, writes;
  } cases[] = {
      {"DATA.BIN", pelk::kAccessRead, true, true, false},
      {"data.bin", pelk::kAccessWrite, true, false, true},
      {".\\Data.Bin", pelk::kAccessReadWrite, true, true, true},
      {"data.bin", 3, false, false, false},
      {"missing.bin", pelk::kAccessRead, false, false, false},
      {"sub", pelk::kAccessRead, false, false, false},
      {"sub\\", pelk::kAccessRead, false, false, false},
      {"NUL", pelk::kAccessReadWrite, false, false, false},
      {"CON", pelk::kAccessRead, false, false, false},
  };
  for (const Case& c : cases) {
    const std::string what =
        std::string("open ") + c.name + " " + std::to_string(c.access) + ": ";
    const int16_t h = p->open(p, c.name, c.access);
    check((h >= 0) == c.opens, what + "opens");
    check((p->read(p, h, &byte, 1) == 1) == c.reads, what + "reads");
    check((p->write(p, h, "x", 1) == 1) == c.writes, what + "writes");
    check(p->close(p, h) == (c.opens ? 1 : 0), what + "closes");
  }
  check(p->create(p, "sub") == -1, "create over a directory");
  check(p->create(p, "NUL") == -1, "create a device");
  check(p->create(p, "nodir\\x.txt") == -1, "create in a missing directory");
}

// A second name of a file is never written through; reads go on. A file of
// 3 GiB (sparse: no disk spent) does not open. The output directory's lock
// refuses a second taker, here this process itself.
void check_refusals(Platform* p) {
  put("source.bbs", "v11 bytes");
  check(CreateHardLinkA("second.bbs", "source.bbs", nullptr) != 0,
        "make a hard link");
  check(p->create(p, "second.bbs") == -1, "create over a hard link");
  check(p->open(p, "second.bbs", pelk::kAccessReadWrite) == -1,
        "append to a hard link");
  const int16_t reading = p->open(p, "second.bbs", pelk::kAccessRead);
  check(reading >= 0, "read a hard link");
  check(p->close(p, reading) == 1, "close a hard link");
  check(get("source.bbs") == "v11 bytes", "the source is unchanged");

  const HANDLE huge =
      CreateFileA("huge.bbs", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD returned = 0;
  DeviceIoControl(huge, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned,
                  nullptr);
  LARGE_INTEGER size;
  size.QuadPart = 3ll << 30;
  check(SetFilePointerEx(huge, size, nullptr, FILE_BEGIN) && SetEndOfFile(huge),
        "make a 3 GiB file");
  CloseHandle(huge);
  check(p->open(p, "huge.bbs", pelk::kAccessRead) == -1, "open 3 GiB");
  DeleteFileA("huge.bbs");

  // Looking without writing, as a dry run does.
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
  check(p->test_output_directory_lock(p, "") == 0 &&
            get("PELKCONV.LCK") == "<none>",
        "testing the lock makes no lock file");

  check(p->lock_output_directory(p, "") == 0, "lock the output directory");
  check(stored_name("PELKCONV.LCK") == "PELKCONV.LCK",
        "the lock file is there");
  check(get("PELKCONV.LCK") == "<none>", "the lock file shares nothing");
  check(p->lock_output_directory(p, "") == -1, "lock it a second time");
  check(p->test_output_directory_lock(p, "") == -1, "test the held lock");
}

void check_handles(Platform* p) {
  int16_t open[40];
  int count = 0;
  while (count < 40 && (open[count] = p->open(p, "data.bin", 0)) >= 0) ++count;
  check(count == 32, "32 handles at once, got " + std::to_string(count));
  check(open[0] >= 5, "handles start after the standard devices");
  check(p->close(p, open[3]) == 1, "close one of them");
  const int16_t again = p->open(p, "data.bin", 0);
  check(again == open[3], "its number is taken again");
  open[3] = again;
  for (int i = 0; i < count; ++i) p->close(p, open[i]);
  char byte;
  for (int16_t bad : {int16_t{-1}, int16_t{0}, int16_t{4}, open[0], int16_t{37},
                      int16_t{0x7FFF}}) {
    const std::string what = "handle " + std::to_string(bad) + " ";
    check(p->read(p, bad, &byte, 1) == 0, what + "reads nothing");
    check(p->write(p, bad, "x", 1) == 0, what + "writes nothing");
    check(p->seek(p, bad, 0) == -1, what + "does not seek");
    check(p->close(p, bad) == 0, what + "does not close");
  }
}

void check_directories(Platform* p) {
  check(p->attributes(p, "sub") == pelk::kAttributeDirectory, "sub is one");
  check(p->attributes(p, "SUB\\") == pelk::kAttributeDirectory, "SUB\\ too");
  check((p->attributes(p, "data.bin") & pelk::kAttributeDirectory) == 0,
        "a file is none");
  check(p->attributes(p, "missing") == -1, "missing name");
  check(p->make_directory(p, "Made") == 0, "make a directory");
  check(stored_name("made") == "Made", "typed spelling kept");
  check(p->make_directory(p, "MADE") == -1, "it exists, in any case");
  check(p->make_directory(p, "data.bin") == -1, "a file is there");
  check(p->make_directory(p, "nodir\\x") == -1, "parent missing");

  check(p->same_file(p, "sub\\made.txt", "SUB/MADE.TXT") == 1,
        "same file by two spellings");
  check(p->same_file(p, "data.bin", ".\\sub\\..\\DATA.BIN") == 1,
        "same file through ..");
  check(p->same_file(p, "data.bin", "new.txt") == 0, "different files");
  check(p->same_file(p, "data.bin", "missing") == 0, "one missing");
  check(p->same_file(p, "sub", "SUB\\") == 1, "same directory");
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
  if (!enter_scratch_directory()) {
    std::fprintf(stderr, "no scratch directory\n");
    return 1;
  }
  Platform* p = pelk::host_platform();
  if (mode == "files") {
    check_create_and_transfers(p);
    check_opens(p);
    check_refusals(p);
    check_handles(p);
    check_directories(p);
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
