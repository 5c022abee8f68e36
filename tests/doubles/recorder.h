// A double that keeps one record per file or directory call and passes every
// call on to its parent unchanged. Console and process calls pass through
// unrecorded. Records show the results the recorder's caller saw, so a
// recorder over a fault injector logs the injected failures.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "doubles/wrapper.h"

namespace pelk::test {

enum class CallKind : uint8_t {
  kOpen,
  kCreate,
  kRead,
  kWrite,
  kSeek,
  kClose,
  kAttributes,
  kMakeDirectory,
  kSameFile,
  kLockOutputDirectory,
};

// One call: the arguments its kind has, the rest left at their defaults.
struct CallRecord {
  CallKind kind = CallKind::kOpen;
  std::string name;     // open, create, attributes, make_directory, the
                        // lock's output prefix; same_file a
  std::string other;    // same_file b
  int16_t handle = -1;  // read, write, seek, close
  uint8_t access = 0;   // open
  uint16_t count = 0;   // read, write: bytes asked for
  uint32_t offset = 0;  // seek
  int32_t result = 0;

  bool operator==(const CallRecord&) const = default;
};

using CallRecords = std::vector<CallRecord>;

struct Recorder : PlatformWrapper {
  CallRecords calls;
};

void recorder_init(Recorder& recorder, Platform* parent);

// Expected records, one maker per kind.
CallRecord open_call(const std::string& name, uint8_t access, int32_t result);
CallRecord create_call(const std::string& name, int32_t result);
CallRecord read_call(int16_t handle, uint16_t count, int32_t result);
CallRecord write_call(int16_t handle, uint16_t count, int32_t result);
CallRecord seek_call(int16_t handle, uint32_t offset, int32_t result);
CallRecord close_call(int16_t handle, int32_t result);
CallRecord attributes_call(const std::string& name, int32_t result);
CallRecord make_directory_call(const std::string& name, int32_t result);
CallRecord same_file_call(const std::string& a, const std::string& b,
                          int32_t result);
CallRecord lock_call(const std::string& output_prefix, int32_t result);

// The calls of one kind whose name begins with name_start, in order.
CallRecords calls_of(const Recorder& recorder, CallKind kind,
                     const std::string& name_start = "");

// The 1-based number of the first call of that kind and name, as a fault
// injector beneath a recorder that saw every call counts it; 0 if none.
uint32_t call_number(const Recorder& recorder, CallKind kind,
                     const std::string& name);

// "open", "mkdir", "same_file", ...; and a whole record as
// "open In.bbs 0 = 5" or "read 5 512 = 400": for failure messages.
const char* kind_name(CallKind kind);
std::string describe(const CallRecord& call);
std::ostream& operator<<(std::ostream& out, const CallRecord& call);

}  // namespace pelk::test
