// The formatter on random formats and argument lists.
//
// Input: one byte with the number of arguments (low 4 bits, up to 15) and a
// flag (bit 7) that passes no argument array at all; then per argument a tag
// byte and its value (Int16 2 bytes, Int32 4, Char 1, Text a length byte and
// that many bytes); the rest is the format. Every text, the format included,
// lives in a heap block of exactly its size, so any read past a terminator
// is caught.
//
// Checks: the count equals the length of the result and is at most 300; the
// destination is written no further than its 301 bytes; a format without
// conversions comes back as its first 300 characters; a literal character
// put in front of the format shifts the result by one, cut again at 300.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "input_reader.h"
#include "support/format.h"

namespace {

using pelk::Arg;
using pelk::ArgTag;
using pelk::kFormatCap;
using pelk::fuzz::InputReader;

[[noreturn]] void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "format_fuzz: %s\n%s\n", what, detail.c_str());
  std::abort();
}

// A terminated copy in a block of exactly its size.
std::unique_ptr<char[]> exact_copy(const std::string& s) {
  std::unique_ptr<char[]> block(new char[s.size() + 1]);
  std::memcpy(block.get(), s.data(), s.size());
  block[s.size()] = '\0';
  return block;
}

// Formats into a fresh 301-byte block and checks the count and the terminator.
std::string format_checked(const char* format, const Arg* args,
                           uint16_t count) {
  std::unique_ptr<char[]> dest(new char[kFormatCap + 1]);
  std::memset(dest.get(), 0x55, kFormatCap + 1);
  const uint16_t stored = pelk::format_args(dest.get(), format, args, count);
  if (stored > kFormatCap) fail("count above 300", format);
  if (dest[stored] != '\0') fail("no terminator at the count", format);
  if (std::strlen(dest.get()) != stored)
    fail("count differs from the length of the result", format);
  return std::string(dest.get(), stored);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InputReader in{data, size};
  const uint8_t head = in.byte();
  const uint16_t arg_count = head & 0x0F;
  const bool no_array = (head & 0x80) != 0;

  std::vector<std::unique_ptr<char[]>> texts;
  std::vector<Arg> args(arg_count + 1);  // the extra one stays None
  for (uint16_t i = 0; i < arg_count; ++i) {
    switch (in.byte() % 5) {
      case 0: args[i] = Arg(); break;
      case 1: args[i] = Arg(static_cast<int16_t>(in.le(2))); break;
      case 2: args[i] = Arg(static_cast<int32_t>(in.le(4))); break;
      case 3: args[i] = Arg(static_cast<char>(in.byte())); break;
      default: {
        const uint8_t length = in.byte();
        std::string text;
        for (uint8_t k = 0; k < length; ++k)
          text += static_cast<char>(in.byte());
        texts.push_back(exact_copy(text));
        args[i] = Arg(static_cast<const char*>(texts.back().get()));
        break;
      }
    }
  }
  const std::string format_text = in.rest();
  const auto format = exact_copy(format_text);
  const Arg* list = no_array ? nullptr : args.data();

  const std::string result = format_checked(format.get(), list, arg_count);

  const std::string plain = format.get();  // up to the first zero byte
  if (plain.find('%') == std::string::npos &&
      result != plain.substr(0, kFormatCap))
    fail("a format without conversions changed", plain);

  const auto shifted = exact_copy("#" + plain);
  const std::string shifted_result =
      format_checked(shifted.get(), list, arg_count);
  if (shifted_result != ("#" + result).substr(0, kFormatCap))
    fail("a literal in front did not shift the result", plain);
  return 0;
}
