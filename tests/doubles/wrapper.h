// The base of every double that wraps a parent platform: a table whose
// entries pass each call on to the parent unchanged. A double starts from
// pass_through_table(parent) and replaces the entries it acts on, so doubles
// stack in any order and over any platform, the host's included.
#pragma once

#include "platform/platform.h"

namespace pelk::test {

struct PlatformWrapper {
  Platform base;  // first, so that a Platform* leads back here
  Platform* parent = nullptr;
};

// The wrapper a table entry was called through.
inline PlatformWrapper& wrapper_of(Platform* self) {
  return *reinterpret_cast<PlatformWrapper*>(self);
}

// A table whose every entry calls the same entry of the wrapper's parent.
Platform pass_through_table();

}  // namespace pelk::test
