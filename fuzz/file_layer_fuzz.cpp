// The file layer and the line reader on random file images and random
// sequences of operations, over a recorder and a fault injector on the
// in-memory platform, checked against the plain model of file_model.h.
//
// What the model holds the layer to:
// - open and create give the lowest free slot (or, with the raw bit or all
//   slots busy, the lowest free raw handle) when the platform agrees, -1
//   otherwise, and -1 without any platform call when nothing is free;
// - a read gives the model's bytes at the handle's position, as many as the
//   file still has up to the count. For a buffered read below 512 that is
//   exact here only because the double delivers whole platform reads: the
//   refill starts at the logical position and holds min(512, rest), so a read
//   never stops at the end of the old buffer. A write-only handle reads 0;
// - a write on a handle that may write gives its count and lands at the
//   position; a raw write is on "disk" at once, a buffered one at the latest
//   when the handle is closed;
// - the line reader gives what the rules of the line reader make of the
//   model's bytes from the position on;
// - an invalid handle (-1, closed, out of range) gives 0 and touches nothing;
// - after a close the file on disk equals the model; at the end every
//   platform handle is closed.
// Writes on a read-only handle never reach the disk; what the handle reads
// afterwards is not modelled. Faults (a disk capacity, a failing Nth call)
// end the model's checks from the operation that met the first one; from
// then on only the limits of every result are checked.
//
// Input: a set-up byte, a fault byte with its values, up to four file
// images, then one operation per group of bytes until the input ends.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "doubles/fault_injector.h"
#include "doubles/memory_platform.h"
#include "doubles/recorder.h"
#include "file_model.h"
#include "input_reader.h"
#include "support/file_layer.h"
#include "support/memory_pool.h"

namespace {

using namespace pelk;
using pelk::fuzz::InputReader;
using pelk::fuzz::ModelFile;
using pelk::fuzz::ModelHandle;
using pelk::test::CallKind;
using pelk::test::CallRecord;
using pelk::test::MemoryPlatform;

constexpr int kPlainNames = 32;
constexpr int kMissingParent = kPlainNames;  // create fails: no directory
constexpr int kDirectory = kPlainNames + 1;  // open and create fail
constexpr int kNameCount = kPlainNames + 2;
constexpr uint16_t kMaxSlotCount = 9;
constexpr int kMaxOperations = 400;

std::string name_of(int file) {
  if (file == kMissingParent) return "NODIR/F";
  if (file == kDirectory) return "D";
  return "F" + std::to_string(file);
}

[[noreturn]] void fail(const char* what, long a = 0, long b = 0) {
  std::fprintf(stderr, "file_layer_fuzz: %s (%ld, %ld)\n", what, a, b);
  std::abort();
}

// PELK_FUZZ_TRACE=1 prints every operation and its result, for reading a
// crashing input.
bool tracing() {
  static const bool on = std::getenv("PELK_FUZZ_TRACE") != nullptr;
  return on;
}

void trace(const char* op, long handle, long arg, long result) {
  if (tracing())
    std::fprintf(stderr, "%-10s handle %ld, %ld: %ld\n", op, handle, arg,
                 result);
}

void expect(bool ok, const char* what, long a = 0, long b = 0) {
  if (!ok) fail(what, a, b);
}

struct Run {
  MemoryPlatform mp;
  test::FaultInjector faults;  // over mp
  test::Recorder rec;          // over faults; the file layer's platform
  FileLayer layer;
  MemoryPool pool;
  alignas(16) uint8_t storage[kMaxSlotCount * sizeof(FileSlot) + 64];
  bool set_up = false;
  uint16_t slots = 0;

  std::vector<ModelFile> files = std::vector<ModelFile>(kNameCount);
  std::map<int16_t, ModelHandle> open;  // by layer handle
  std::vector<int16_t> seen;            // every handle given out
  bool capacity_mode = false;
  bool faulted = false;
  size_t calls_checked = 0;
};

// True when the last operation met an injected fault: the Nth call failed,
// or the capacity cut a write on a handle that may write.
bool met_fault(Run& r) {
  bool fault =
      r.faults.fail_call != 0 && r.faults.calls_seen >= r.faults.fail_call;
  for (; r.calls_checked < r.rec.calls.size(); ++r.calls_checked) {
    if (!r.capacity_mode) continue;
    const CallRecord& call = r.rec.calls[r.calls_checked];
    if (call.kind != CallKind::kWrite || call.result >= call.count) continue;
    const size_t index = static_cast<size_t>(call.handle - 5);
    if (index < r.mp.handles.size() &&
        r.mp.handles[index].access != kAccessRead)
      fault = true;
  }
  return fault;
}

void check_disk(Run& r, int file) {
  if (r.faulted || file == kDirectory) return;
  const ModelFile& f = r.files[file];
  const std::string name = name_of(file);
  expect(test::has_file(r.mp, name) == f.exists, "file existence", file);
  if (f.exists && test::file_bytes(r.mp, name) != f.bytes)
    fail("disk bytes differ from the model", file,
         static_cast<long>(f.bytes.size()));
}

// The lowest free slot (unless raw is asked for), else the lowest free raw
// handle; -1 when nothing is free.
int16_t next_free(const Run& r, bool want_raw) {
  if (!r.set_up) return -1;
  if (!want_raw)
    for (uint16_t i = 0; i < r.slots; ++i)
      if (r.open.count(static_cast<int16_t>(i)) == 0)
        return static_cast<int16_t>(i);
  for (uint16_t i = 0; i < kRawHandleCount; ++i) {
    const int16_t h = static_cast<int16_t>(r.slots + i);
    if (r.open.count(h) == 0) return h;
  }
  return -1;
}

bool is_raw(const Run& r, int16_t handle) {
  return handle >= r.slots;
}

void open_or_create(Run& r, int file, uint16_t mode, bool create) {
  if (r.files[file].open) return;  // one handle per file: buffers are caches
  const std::string name = name_of(file);
  const uint8_t access = static_cast<uint8_t>(mode & 0xff);
  const int16_t candidate = next_free(r, (mode & kModeRawHandle) != 0);
  const uint32_t calls_before = r.faults.calls_seen;
  const int16_t got = create ? file_create(r.layer, name.c_str(), mode)
                             : file_open(r.layer, name.c_str(), mode);
  trace(create ? "create" : "open", file, mode, got);
  const bool fault = met_fault(r);
  r.faulted = r.faulted || fault;

  expect(got == -1 || got == candidate, "not the lowest free handle", got,
         candidate);
  if (candidate == -1)
    expect(r.faults.calls_seen == calls_before,
           "platform asked with none free");
  if (!r.faulted) {
    bool platform_agrees;
    if (create)
      platform_agrees = file < kPlainNames;
    else
      platform_agrees = file < kPlainNames && r.files[file].exists &&
                        access <= kAccessReadWrite;
    expect(got == (platform_agrees ? candidate : -1), "open or create result",
           got, candidate);
  }
  if (got < 0) return;
  if (create) {
    r.files[file].exists = true;
    r.files[file].bytes.clear();
  }
  r.files[file].open = true;
  const uint8_t handle_access = create ? uint8_t{kAccessReadWrite} : access;
  r.open[got] = ModelHandle{file, handle_access, false, 0};
  r.seen.push_back(got);
}

void do_read(Run& r, int16_t handle, uint16_t count) {
  std::unique_ptr<uint8_t[]> dest(new uint8_t[count + 1]);
  std::memset(dest.get(), 0xAA, count + 1);
  const uint16_t got = file_read(r.layer, handle, dest.get(), count);
  trace("read", handle, count, got);
  const bool fault = met_fault(r);
  r.faulted = r.faulted || fault;
  expect(got <= count, "read gave more than asked", got, count);
  for (uint32_t i = got; i <= count; ++i)
    expect(dest[i] == 0xAA, "read wrote past what it delivered", i, got);

  auto it = r.open.find(handle);
  if (it == r.open.end()) {
    expect(got == 0, "read on an invalid handle", handle, got);
    return;
  }
  ModelHandle& h = it->second;
  if (r.faulted || h.tainted) return;
  const std::string want = model_read(r.files[h.file], h, count);
  expect(got == want.size(), "read count", got, static_cast<long>(want.size()));
  expect(std::memcmp(dest.get(), want.data(), want.size()) == 0, "read bytes",
         handle, h.position);
}

std::string pattern(uint8_t seed, uint16_t count) {
  std::string s(count, '\0');
  for (uint32_t i = 0; i < count; ++i)
    s[i] = static_cast<char>(seed + i * 7 + (i >> 8) * 13);
  return s;
}

void do_write(Run& r, int16_t handle, uint16_t count, uint8_t seed) {
  const std::string src = pattern(seed, count);
  const uint16_t got = file_write(r.layer, handle, src.data(), count);
  trace("write", handle, count, got);
  const bool fault = met_fault(r);
  r.faulted = r.faulted || fault;
  expect(got <= count, "write accepted more than given", got, count);

  auto it = r.open.find(handle);
  if (it == r.open.end()) {
    expect(got == 0, "write on an invalid handle", handle, got);
    return;
  }
  ModelHandle& h = it->second;
  if (h.access == kAccessRead) {
    // The platform refuses it; a raw handle says so at once.
    h.tainted = true;
    if (is_raw(r, handle)) expect(got == 0, "raw write on a read-only file");
    check_disk(r, h.file);
    return;
  }
  if (r.faulted) return;
  expect(got == count, "write count", got, count);
  model_write(r.files[h.file], h, src);
  if (is_raw(r, handle)) check_disk(r, h.file);
}

void do_read_line(Run& r, int16_t handle, int16_t size) {
  const size_t room = size > 0 ? static_cast<size_t>(size) : 1;
  std::unique_ptr<char[]> dest(new char[room]);
  std::memset(dest.get(), 0x55, room);
  const int16_t got = read_line(r.layer, handle, dest.get(), size);
  trace("read_line", handle, size, got);
  const bool fault = met_fault(r);
  r.faulted = r.faulted || fault;
  expect(got == 0 || got == 1, "line reader result", got);
  if (size <= 0) {
    expect(got == 0 && dest[0] == 0x55, "line reader with no room");
    return;
  }
  // Lines may hold zero bytes of their own, so the terminator is looked for
  // where the model says the line ends; here only that there is one.
  expect(std::memchr(dest.get(), 0, room) != nullptr,
         "line not terminated inside its area", size);

  auto it = r.open.find(handle);
  if (it == r.open.end()) {
    expect(got == 0 && dest[0] == 0, "line reader on an invalid handle",
           handle);
    return;
  }
  ModelHandle& h = it->second;
  if (r.faulted || h.tainted) return;
  std::string want;
  const int16_t result = model_read_line(r.files[h.file], h, size, want);
  expect(got == result, "line reader result differs", got, result);
  expect(std::memcmp(dest.get(), want.data(), want.size()) == 0 &&
             dest[want.size()] == 0,
         "line differs", handle, static_cast<long>(want.size()));
}

void do_close(Run& r, int16_t handle) {
  const int16_t got = file_close(r.layer, handle);
  trace("close", handle, 0, got);
  const bool fault = met_fault(r);
  r.faulted = r.faulted || fault;
  expect(got == 0 || got == 1, "close result", got);
  auto it = r.open.find(handle);
  if (it == r.open.end()) {
    expect(got == 0, "close of an invalid handle", handle);
    return;
  }
  const ModelHandle h = it->second;
  r.open.erase(it);
  r.files[h.file].open = false;
  if (!r.faulted && !h.tainted) expect(got == 1, "close failed", handle);
  check_disk(r, h.file);
}

int16_t pick_handle(Run& r, InputReader& in) {
  const uint8_t b = in.byte();
  if (b < 0xD0) {
    if (r.seen.empty()) return -1;
    return r.seen[b % r.seen.size()];
  }
  if (b < 0xE0) return -1;
  if (b < 0xF8) return static_cast<int16_t>(b - 0xE0);  // 0 to 23
  if (b == 0xF8) return static_cast<int16_t>(r.slots + kRawHandleCount);
  return static_cast<int16_t>(in.le(2));
}

// Small counts mostly, then around the buffer size, then anything.
uint16_t pick_count(InputReader& in) {
  const uint8_t b = in.byte();
  switch (b >> 6) {
    case 0: return b & 0x3F;
    case 1: return static_cast<uint16_t>(64 + in.byte() * 2);
    case 2: return static_cast<uint16_t>(400 + (in.le(2) % 1200));
    default: return static_cast<uint16_t>(in.le(2));
  }
}

uint16_t pick_mode(InputReader& in) {
  const uint8_t b = in.byte();
  if (b < 0xF0) {
    uint16_t mode = b % 3;
    if (b & 0x10) mode |= kModeRawHandle;
    return mode;
  }
  return static_cast<uint16_t>(in.le(2));  // odd access codes and high bits
}

void set_up(Run& r, InputReader& in) {
  test::memory_platform_init(r.mp);
  test::add_directory(r.mp, "D");
  const uint8_t setup = in.byte();
  test::fault_injector_init(r.faults, &r.mp.base);
  test::recorder_init(r.rec, &r.faults.base);
  file_layer_init(r.layer, &r.rec.base);
  if (setup < 0xF0) {
    r.slots = setup % 10;
    if (r.slots > kMaxSlotCount) r.slots = 8;
    const bool small_pool = setup >= 0xE0;
    const uint32_t room = small_pool ? r.slots * sizeof(FileSlot) / 2
                                     : static_cast<uint32_t>(sizeof r.storage);
    pool_init(r.pool, r.storage, room);
    const int16_t ok = file_setup(r.layer, r.pool, r.slots);
    const bool fits = r.slots * sizeof(FileSlot) <= room;
    expect((ok != 0) == fits, "set-up result", ok, r.slots);
    r.set_up = ok != 0;
    if (!r.set_up) r.slots = 0;
  }  // else: no set-up at all

  const uint8_t faults = in.byte();
  if (faults & 1) {
    r.capacity_mode = true;
    r.mp.disk_capacity = in.le(2);
  }
  if (faults & 2) {
    r.faults.fail_call = 1 + in.le(2) % 600;
    r.faults.from_then_on = (faults & 4) != 0;
    r.faults.write_accepts = in.byte();
  }

  const int images = in.byte() % 5;
  for (int i = 0; i < images; ++i) {
    const uint16_t length = static_cast<uint16_t>(in.le(2) % 3000);
    std::string bytes;
    for (uint16_t k = 0; k < length && !in.done(); ++k)
      bytes += static_cast<char>(in.byte());
    if (bytes.size() < length)
      bytes += pattern(static_cast<uint8_t>(i),
                       static_cast<uint16_t>(length - bytes.size()));
    r.files[i].exists = true;
    r.files[i].bytes = bytes;
    test::add_file(r.mp, name_of(i), bytes);
  }
  // Images count against the capacity only from here on.
  if (r.capacity_mode) r.mp.disk_capacity += test::disk_used(r.mp);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Run* run = new Run;
  Run& r = *run;
  r = Run{};
  InputReader in{data, size};
  set_up(r, in);

  for (int op = 0; op < kMaxOperations && !in.done(); ++op) {
    const uint8_t kind = in.byte();
    switch (kind % 8) {
      case 0:
      case 1: {
        const int file = in.byte() % kNameCount;
        open_or_create(r, file, pick_mode(in), (kind % 8) == 1);
        break;
      }
      case 2:
      case 3: {
        const int16_t handle = pick_handle(r, in);
        do_read(r, handle, pick_count(in));
        break;
      }
      case 4:
      case 5: {
        const int16_t handle = pick_handle(r, in);
        const uint16_t count = pick_count(in);
        do_write(r, handle, count, static_cast<uint8_t>(in.byte() + op));
        break;
      }
      case 6: {
        const int16_t handle = pick_handle(r, in);
        const uint8_t b = in.byte();
        const int16_t line_size =
            b < 0xF0 ? static_cast<int16_t>(b % 100)
                     : static_cast<int16_t>(in.le(2) % 4096 - 2048);
        do_read_line(r, handle, line_size);
        break;
      }
      default: do_close(r, pick_handle(r, in)); break;
    }
  }

  while (!r.open.empty()) do_close(r, r.open.begin()->first);
  expect(test::open_handle_count(r.mp) == 0, "platform handles left open",
         test::open_handle_count(r.mp));
  for (int file = 0; file < kNameCount; ++file) check_disk(r, file);
  return 0;
}
