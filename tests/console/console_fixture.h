// A fresh in-memory platform per test, with a scripted keyboard.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "doubles/memory_platform.h"

namespace pelk::test {

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { memory_platform_init(mp); }

  Platform* platform() { return &mp.base; }

  // Every transcript byte came through the given channel ('d' or 's').
  bool all_through(char channel) const {
    return mp.channels == std::string(mp.transcript.size(), channel);
  }

  MemoryPlatform mp;
};

}  // namespace pelk::test
