/*
 * Logs file and directory calls as values that a test can compare, search and print. Each entry
 * set in recorder_init calls the parent first, since the record needs the result, then appends the
 * record and returns that result untouched. The makers that build these records are the ones tests
 * use for expected records, so the two compare equal field by field. calls_of and call_number
 * search the log, and describe turns a record into text for failure messages.
 */
#include "doubles/recorder.h"

namespace pelk::test {
namespace {

// Holds only for a self that is the base of a Recorder; the cast does not check it.
Recorder& recorder_of(Platform* self) {
  return static_cast<Recorder&>(wrapper_of(self));
}

void keep(Platform* self, const CallRecord& call) {
  // Reached after the parent has returned, so records stand in the order in which calls finished.
  recorder_of(self).calls.push_back(call);
}

int16_t open(Platform* self, const char* name, uint8_t access) {
  Platform* p = recorder_of(self).parent;
  const int16_t handle = p->open(p, name, access);
  keep(self, open_call(name, access, handle));
  return handle;
}

int16_t create(Platform* self, const char* name) {
  Platform* p = recorder_of(self).parent;
  const int16_t handle = p->create(p, name);
  keep(self, create_call(name, handle));
  return handle;
}

uint16_t read(Platform* self, int16_t handle, void* dest, uint16_t count) {
  Platform* p = recorder_of(self).parent;
  const uint16_t n = p->read(p, handle, dest, count);
  // Keeps the count asked for and the count received apart, so a short read shows as 512 against
  // 400. The bytes themselves are not kept.
  keep(self, read_call(handle, count, n));
  return n;
}

uint16_t write(Platform* self, int16_t handle, const void* src,
               uint16_t count) {
  Platform* p = recorder_of(self).parent;
  const uint16_t n = p->write(p, handle, src, count);
  keep(self, write_call(handle, count, n));
  return n;
}

int32_t seek(Platform* self, int16_t handle, uint32_t offset) {
  Platform* p = recorder_of(self).parent;
  const int32_t at = p->seek(p, handle, offset);
  keep(self, seek_call(handle, offset, at));
  return at;
}

int16_t close(Platform* self, int16_t handle) {
  Platform* p = recorder_of(self).parent;
  const int16_t result = p->close(p, handle);
  keep(self, close_call(handle, result));
  return result;
}

int16_t attributes(Platform* self, const char* name) {
  Platform* p = recorder_of(self).parent;
  const int16_t result = p->attributes(p, name);
  keep(self, attributes_call(name, result));
  return result;
}

int16_t make_directory(Platform* self, const char* name) {
  Platform* p = recorder_of(self).parent;
  const int16_t result = p->make_directory(p, name);
  keep(self, make_directory_call(name, result));
  return result;
}

int16_t same_file(Platform* self, const char* a, const char* b) {
  Platform* p = recorder_of(self).parent;
  const int16_t result = p->same_file(p, a, b);
  keep(self, same_file_call(a, b, result));
  return result;
}

int16_t lock_output_directory(Platform* self, const char* output_prefix) {
  Platform* p = recorder_of(self).parent;
  const int16_t result = p->lock_output_directory(p, output_prefix);
  keep(self, lock_call(output_prefix, result));
  return result;
}

// Fields that a kind does not use keep their defaults. Comparison covers all fields, so a stray
// value in an unused one would make equal calls differ.
CallRecord with_kind(CallKind kind) {
  CallRecord call;
  call.kind = kind;
  return call;
}

}  // namespace

void recorder_init(Recorder& recorder, Platform* parent) {
  // Has to precede the assignments below, which it would otherwise undo. Entries not replaced here
  // go on as pass_through_table set them and leave no record.
  recorder.base = pass_through_table();
  recorder.base.open = open;
  recorder.base.create = create;
  recorder.base.read = read;
  recorder.base.write = write;
  recorder.base.seek = seek;
  recorder.base.close = close;
  recorder.base.attributes = attributes;
  recorder.base.make_directory = make_directory;
  recorder.base.same_file = same_file;
  recorder.base.lock_output_directory = lock_output_directory;
  recorder.parent = parent;
  // Lets one recorder be set up again for another run with an empty log.
  recorder.calls.clear();
}

CallRecord open_call(const std::string& name, uint8_t access, int32_t result) {
  CallRecord call = with_kind(CallKind::kOpen);
  // The record owns a copy of the name, so the caller may reuse its buffer after the call.
  call.name = name;
  call.access = access;
  call.result = result;
  return call;
}

CallRecord create_call(const std::string& name, int32_t result) {
  CallRecord call = with_kind(CallKind::kCreate);
  call.name = name;
  call.result = result;
  return call;
}

CallRecord read_call(int16_t handle, uint16_t count, int32_t result) {
  CallRecord call = with_kind(CallKind::kRead);
  call.handle = handle;
  call.count = count;
  // The result is 32 bits wide and signed, so that a byte count up to 65535 and the -1 of other
  // calls both fit.
  call.result = result;
  return call;
}

CallRecord write_call(int16_t handle, uint16_t count, int32_t result) {
  // Reads and writes use the same fields, so only the kind has to change.
  CallRecord call = read_call(handle, count, result);
  call.kind = CallKind::kWrite;
  return call;
}

CallRecord seek_call(int16_t handle, uint32_t offset, int32_t result) {
  CallRecord call = with_kind(CallKind::kSeek);
  call.handle = handle;
  call.offset = offset;
  call.result = result;
  return call;
}

CallRecord close_call(int16_t handle, int32_t result) {
  CallRecord call = with_kind(CallKind::kClose);
  call.handle = handle;
  call.result = result;
  return call;
}

CallRecord attributes_call(const std::string& name, int32_t result) {
  CallRecord call = with_kind(CallKind::kAttributes);
  call.name = name;
  call.result = result;
  return call;
}

CallRecord make_directory_call(const std::string& name, int32_t result) {
  CallRecord call = with_kind(CallKind::kMakeDirectory);
  call.name = name;
  call.result = result;
  return call;
}

CallRecord same_file_call(const std::string& a, const std::string& b,
                          int32_t result) {
  CallRecord call = with_kind(CallKind::kSameFile);
  call.name = a;
  // The order of the names counts: a record for "A" and "B" does not equal one for "B" and "A".
  call.other = b;
  call.result = result;
  return call;
}

CallRecord lock_call(const std::string& output_prefix, int32_t result) {
  CallRecord call = with_kind(CallKind::kLockOutputDirectory);
  call.name = output_prefix;
  call.result = result;
  return call;
}

// The records are copies, so later calls do not change what was found. Names are compared as the
// program spelled them, case included.
CallRecords calls_of(const Recorder& recorder, CallKind kind,
                     const std::string& name_start) {
  CallRecords found;
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test. An empty name_start matches any name, and it is the only one that finds reads, writes,
  // seeks and closes, whose records have no name.
  for (const CallRecord& call : recorder.calls)
    if (call.kind == kind && call.name.rfind(name_start, 0) == 0)
      found.push_back(call);
  return found;
}

// Compares the whole name, unlike calls_of. If the log holds an open, a read and a close, the read
// with an empty name gives 2.
uint32_t call_number(const Recorder& recorder, CallKind kind,
                     const std::string& name) {
  for (size_t i = 0; i < recorder.calls.size(); ++i)
    if (recorder.calls[i].kind == kind && recorder.calls[i].name == name)
      return static_cast<uint32_t>(i + 1);
  return 0;
}

const char* kind_name(CallKind kind) {
  // No default case, so a compiler that warns about unhandled enumerators can point out a new kind
  // that has no name here.
  switch (kind) {
    case CallKind::kOpen: return "open";
    case CallKind::kCreate: return "create";
    case CallKind::kRead: return "read";
    case CallKind::kWrite: return "write";
    case CallKind::kSeek: return "seek";
    case CallKind::kClose: return "close";
    case CallKind::kAttributes: return "attributes";
    case CallKind::kMakeDirectory: return "mkdir";
    case CallKind::kSameFile: return "same_file";
    case CallKind::kLockOutputDirectory: return "lock";
  }
  return "?";
}

// Each field is appended in place: building "" + field temporaries trips
// GCC 12's -Wrestrict at -O3, a false positive but a failed build.
void add_field(std::string& text, const std::string& field) {
  text += ' ';
  text += field;
}

std::string describe(const CallRecord& call) {
  std::string text = kind_name(call.kind);
  switch (call.kind) {
    case CallKind::kOpen:
      add_field(text, call.name);
      // to_string takes the access byte as an integer, so it prints as a number such as 0;
      // appended directly it would be a character.
      add_field(text, std::to_string(call.access));
      break;
    case CallKind::kRead:
    case CallKind::kWrite:
      add_field(text, std::to_string(call.handle));
      add_field(text, std::to_string(call.count));
      break;
    case CallKind::kSeek:
      add_field(text, std::to_string(call.handle));
      add_field(text, std::to_string(call.offset));
      break;
    case CallKind::kClose: add_field(text, std::to_string(call.handle)); break;
    case CallKind::kSameFile:
      add_field(text, call.name);
      add_field(text, call.other);
      break;
    // Kinds whose only argument is a name: create, attributes, make_directory and the lock, as in
    // "mkdir OUT = -1".
    default: add_field(text, call.name); break;
  }
  text += " = ";
  text += std::to_string(call.result);
  return text;
}

// In the namespace of CallRecord, so that argument-dependent lookup finds it when a record is
// streamed from elsewhere.
std::ostream& operator<<(std::ostream& out, const CallRecord& call) {
  return out << describe(call);
}

}  // namespace pelk::test
