// A double that makes one file or directory call fail, or every call from
// that one on, and passes all other calls to its parent. Calls are counted
// as this injector sees them; console and process calls are not counted.
//
// A failing call gives: open and create -1, read 0, seek -1, attributes -1,
// make_directory -1, same_file -1 (cannot tell), without asking the parent;
// close 0 after the parent closed the handle all the same; write passes its
// first write_accepts bytes to the parent (none when 0) and gives what the
// parent accepted of them; lock_output_directory -1 after a line on the
// parent's error channel, as when another converter holds the directory;
// probe_output -2 (the host would refuse), free_space -1 (cannot tell),
// test_output_directory_lock as lock_output_directory.
#pragma once

#include <cstdint>

#include "doubles/wrapper.h"

namespace pelk::test {

struct FaultInjector : PlatformWrapper {
  uint32_t fail_call = 0;  // 1-based; 0 fails nothing
  bool from_then_on = false;
  uint16_t write_accepts = 0;
  uint32_t calls_seen = 0;
};

// Counts from 0 and fails nothing until fail_call is set.
void fault_injector_init(FaultInjector& faults, Platform* parent);

// Makes the call after the calls seen so far the failing one.
void fail_next_call(FaultInjector& faults);

}  // namespace pelk::test
