// The host contract (tests/contract) on the Windows host, in a scratch
// directory: one line per check, then "N passed, N failed, N skipped"; exit
// status 1 when a check failed. Run under wine by
// HostContract.windows_under_wine.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "contract/host_contract.h"
#include "windows/scratch_directory.h"

namespace {

using pelk::contract::Host;
using pelk::windows_checks::enter_scratch_directory;
using pelk::windows_checks::remove_tree;

std::string errors;
HANDLE saved_error = INVALID_HANDLE_VALUE;

constexpr char kErrorsFile[] = "ERRORS.TXT";

// The error channel goes to a file of the scratch directory meanwhile: the
// host looks its standard error handle up at every write.
void errors_begin(Host*) {
  saved_error = GetStdHandle(STD_ERROR_HANDLE);
  const HANDLE file =
      CreateFileA(kErrorsFile, GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  SetStdHandle(STD_ERROR_HANDLE, file);
}

const char* errors_end(Host*) {
  CloseHandle(GetStdHandle(STD_ERROR_HANDLE));
  SetStdHandle(STD_ERROR_HANDLE, saved_error);
  errors.clear();
  const HANDLE file =
      CreateFileA(kErrorsFile, GENERIC_READ, FILE_SHARE_READ, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  char chunk[512];
  DWORD got = 0;
  while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0)
    errors.append(chunk, got);
  CloseHandle(file);
  DeleteFileA(kErrorsFile);
  return errors.c_str();
}

constexpr char kOutputFile[] = "OUTPUT.TXT";
HANDLE saved_output = INVALID_HANDLE_VALUE;
std::string output;

// Console output likewise, read back while the host goes on writing.
void output_begin(Host*) {
  saved_output = GetStdHandle(STD_OUTPUT_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE,
               CreateFileA(kOutputFile, GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

const char* output_text(Host*) {
  output.clear();
  const HANDLE file =
      CreateFileA(kOutputFile, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  char chunk[512];
  DWORD got = 0;
  while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0)
    output.append(chunk, got);
  CloseHandle(file);
  return output.c_str();
}

void output_end(Host*) {
  CloseHandle(GetStdHandle(STD_OUTPUT_HANDLE));
  SetStdHandle(STD_OUTPUT_HANDLE, saved_output);
  DeleteFileA(kOutputFile);
}

bool make_hard_link(Host*, const char* existing, const char* name) {
  return CreateHardLinkA(name, existing, nullptr) != 0;
}

// Sparse: no disk is spent on its 3 GiB.
bool make_huge_file(Host*, const char* name) {
  const HANDLE file =
      CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD returned = 0;
  DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned,
                  nullptr);
  LARGE_INTEGER size;
  size.QuadPart = 3ll << 30;
  const bool made =
      SetFilePointerEx(file, size, nullptr, FILE_BEGIN) && SetEndOfFile(file);
  CloseHandle(file);
  return made;
}

// Standard input from a pipe that holds the keys, its writer closed.
bool feed_keys(Host*, const char* bytes, uint16_t count) {
  HANDLE reader, writer;
  if (!CreatePipe(&reader, &writer, nullptr, 0)) return false;
  DWORD put = 0;
  const bool written =
      WriteFile(writer, bytes, count, &put, nullptr) && put == count;
  CloseHandle(writer);
  return written && SetStdHandle(STD_INPUT_HANDLE, reader);
}

void print(void*, const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

}  // namespace

int main() {
  const std::string scratch = enter_scratch_directory("pelk-contract");
  if (scratch.empty()) {
    std::fprintf(stderr, "no scratch directory\n");
    return 1;
  }
  // Windows numbers its handles from 5 as DOS does; it runs other programs
  // beside this one, so the lock refuses a second taker; NUL is a device.
  // No symbolic links: the ones wine makes are host links that its file
  // calls follow, not the reparse points Windows makes, so they would not
  // test the host.
  Host host = {.platform = pelk::host_platform(),
               .first_handle = 5,
               .one_program_at_a_time = false,
               .device_name = "NUL",
               .errors_begin = errors_begin,
               .errors_end = errors_end,
               .make_hard_link = make_hard_link,
               .make_huge_file = make_huge_file,
               .output_begin = output_begin,
               .output_text = output_text,
               .output_end = output_end,
               .feed_keys = feed_keys};
  const uint16_t failed = pelk::contract::run_all(host, print, nullptr);
  SetCurrentDirectoryA("\\");
  remove_tree(scratch);
  return failed == 0 ? 0 : 1;
}
