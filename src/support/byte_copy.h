// Copies of buffer contents whose length is known only at run time.
#pragma once

#include <cstdint>

namespace pelk {

// std::memcpy, kept out of line: where a compiler can see that a length is
// below a few kilobytes it inlines the copy as a string instruction, several
// times slower for a record or a buffer of a few hundred bytes than the C
// library's copy it calls otherwise.
void copy_bytes(void* dest, const void* src, uint16_t count);

}  // namespace pelk
