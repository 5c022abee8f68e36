// The system's own formatter: a format text and a list of tagged arguments
// become a text of at most 300 characters.
//
// Conversions: %[-][0][width][.precision][,][l]C with C one of d u o x a
// (numbers in base 10, 10, 8, 16, 36), c (character), s (text); any other C
// is copied as it stands ("%%" gives "%").
#pragma once

#include <cstdint>

namespace pelk {

constexpr uint16_t kFormatCap = 300;  // characters; a destination needs 301

enum class ArgTag : uint8_t { None, Int16, Int32, Char, Text };

// One argument. 16-bit values are taken as 16 bits by conversions without
// "l" and widened as their C++ type is widened with "l"; a 32-bit value
// without "l" contributes its low 16 bits, as on the 16-bit original.
struct Arg {
  ArgTag tag;
  int32_t number;
  const char* text;

  constexpr Arg() : tag(ArgTag::None), number(0), text(nullptr) {}
  constexpr Arg(int16_t v) : tag(ArgTag::Int16), number(v), text(nullptr) {}
  constexpr Arg(uint16_t v) : tag(ArgTag::Int16), number(v), text(nullptr) {}
  constexpr Arg(int32_t v) : tag(ArgTag::Int32), number(v), text(nullptr) {}
  constexpr Arg(uint32_t v)
      : tag(ArgTag::Int32), number(static_cast<int32_t>(v)), text(nullptr) {}
  constexpr Arg(char c)
      : tag(ArgTag::Char), number(static_cast<uint8_t>(c)), text(nullptr) {}
  constexpr Arg(const char* s) : tag(ArgTag::Text), number(0), text(s) {}
};

// The engine: formats into dest (room for 301 bytes), consuming args[0..count)
// from left to right; a conversion whose argument is missing or of the wrong
// kind gives an empty field. Gives the number of characters stored, 0 to 300.
uint16_t format_args(char* dest, const char* format, const Arg* args,
                     uint16_t count);

// Format into a text.
template <typename... Values>
uint16_t format_text(char* dest, const char* format, const Values&... values) {
  const Arg args[sizeof...(Values) + 1] = {Arg(values)..., Arg()};
  return format_args(dest, format, args, sizeof...(Values));
}

}  // namespace pelk
