// A fresh in-memory platform per test, with a scripted keyboard, under a
// fault injector and a recorder.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "doubles/fault_injector.h"
#include "doubles/memory_platform.h"
#include "doubles/recorder.h"

namespace pelk::test {

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }

  // A fresh stack, for tests that run a case after another.
  void reset() {
    memory_platform_init(mp);
    fault_injector_init(faults, &mp.base);
    recorder_init(rec, &faults.base);
  }

  Platform* platform() { return &rec.base; }

  // Every transcript byte came through the given channel ('d' or 's').
  bool all_through(char channel) const {
    return mp.channels == std::string(mp.transcript.size(), channel);
  }

  MemoryPlatform mp;
  FaultInjector faults;
  Recorder rec;
};

}  // namespace pelk::test
