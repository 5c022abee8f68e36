/*
 * Replaces the file and directory entries of a pass-through table with versions that can be told
 * to fail. Each one finds its injector from the Platform* it is given, counts itself through
 * next_fails, and then gives its failure value or calls the parent with the parent's own pointer.
 * The count is shared by the replaced entries, so one number picks a call whatever its kind.
 * fault_injector_init has to run before the table is used.
 */
#include "doubles/fault_injector.h"

#include <string>

namespace pelk::test {
namespace {

// The cast is unchecked: self must be the base of a FaultInjector, as it is when the call came
// through the table filled below.
FaultInjector& faults_of(Platform* self) {
  return static_cast<FaultInjector&>(wrapper_of(self));
}

// Counts the call; true when it is to fail.
bool next_fails(Platform* self) {
  FaultInjector& f = faults_of(self);
  // Counted before the comparison, which makes numbers start at 1, and counted even while no
  // failure is set, which fail_next_call depends on.
  ++f.calls_seen;
  if (f.fail_call == 0) return false;
  // With fail_call 3, call 3 fails and call 4 passes again; with from_then_on set, calls 4, 5 and
  // later fail too.
  return f.calls_seen == f.fail_call ||
         (f.from_then_on && f.calls_seen > f.fail_call);
}

int16_t open(Platform* self, const char* name, uint8_t access) {
  Platform* p = faults_of(self).parent;
  return next_fails(self) ? -1 : p->open(p, name, access);
}

int16_t create(Platform* self, const char* name) {
  Platform* p = faults_of(self).parent;
  return next_fails(self) ? -1 : p->create(p, name);
}

uint16_t read(Platform* self, int16_t handle, void* dest, uint16_t count) {
  Platform* p = faults_of(self).parent;
  return next_fails(self) ? 0 : p->read(p, handle, dest, count);
}

uint16_t write(Platform* self, int16_t handle, const void* src,
               uint16_t count) {
  FaultInjector& f = faults_of(self);
  Platform* p = f.parent;
  if (!next_fails(self)) return p->write(p, handle, src, count);
  // With count 512 and write_accepts 100, the parent is given 100 bytes. A write_accepts of 512 or
  // more lets the whole write through, though it was the call chosen to fail.
  const uint16_t part = f.write_accepts < count ? f.write_accepts : count;
  return part == 0 ? 0 : p->write(p, handle, src, part);
}

int32_t seek(Platform* self, int16_t handle, uint32_t offset) {
  Platform* p = faults_of(self).parent;
  return next_fails(self) ? -1 : p->seek(p, handle, offset);
}

int16_t close(Platform* self, int16_t handle) {
  Platform* p = faults_of(self).parent;
  const bool fails = next_fails(self);
  // Runs on both paths, so an injected failure leaves no handle open in the parent.
  const int16_t result = p->close(p, handle);
  return fails ? 0 : result;
}

int16_t attributes(Platform* self, const char* name) {
  Platform* p = faults_of(self).parent;
  return next_fails(self) ? -1 : p->attributes(p, name);
}

int16_t make_directory(Platform* self, const char* name) {
  Platform* p = faults_of(self).parent;
  return next_fails(self) ? -1 : p->make_directory(p, name);
}

int16_t same_file(Platform* self, const char* a, const char* b) {
  Platform* p = faults_of(self).parent;
  return next_fails(self) ? -1 : p->same_file(p, a, b);
}

// Stands for another converter holding the directory, which the host
// reports on the error channel before it gives -1.
int16_t held_elsewhere(Platform* p, const char* output_prefix) {
  const std::string line =
      std::string("Pelk: another converter holds ") +
      (output_prefix[0] == '\0' ? "the current directory" : output_prefix) +
      " (an injected fault)\r\n";
  p->error_out(p, line.c_str());
  return -1;
}

int16_t lock_output_directory(Platform* self, const char* output_prefix) {
  Platform* p = faults_of(self).parent;
  if (!next_fails(self)) return p->lock_output_directory(p, output_prefix);
  return held_elsewhere(p, output_prefix);
}

int64_t probe_output(Platform* self, const char* name, uint8_t intent) {
  Platform* p = faults_of(self).parent;
  return next_fails(self) ? -2 : p->probe_output(p, name, intent);
}

int64_t free_space(Platform* self, const char* directory) {
  Platform* p = faults_of(self).parent;
  return next_fails(self) ? -1 : p->free_space(p, directory);
}

// As lock_output_directory: another converter holds it.
int16_t test_output_directory_lock(Platform* self, const char* output_prefix) {
  Platform* p = faults_of(self).parent;
  if (!next_fails(self)) return p->test_output_directory_lock(p, output_prefix);
  return held_elsewhere(p, output_prefix);
}

}  // namespace

void fault_injector_init(FaultInjector& faults, Platform* parent) {
  // Must come first: assigned later, it would overwrite the entries set below.
  faults.base = pass_through_table();
  faults.base.open = open;
  faults.base.create = create;
  faults.base.read = read;
  faults.base.write = write;
  faults.base.seek = seek;
  faults.base.close = close;
  faults.base.attributes = attributes;
  faults.base.make_directory = make_directory;
  faults.base.same_file = same_file;
  faults.base.lock_output_directory = lock_output_directory;
  faults.base.probe_output = probe_output;
  faults.base.free_space = free_space;
  faults.base.test_output_directory_lock = test_output_directory_lock;
  faults.parent = parent;
  faults.fail_call = 0;
  faults.from_then_on = false;
  faults.write_accepts = 0;
  faults.calls_seen = 0;
}

void fail_next_call(FaultInjector& faults) {
  // After 4 calls this sets 5. from_then_on keeps its value, so it still decides whether later
  // calls fail as well.
  faults.fail_call = faults.calls_seen + 1;
}

}  // namespace pelk::test
