// The formatter's engine. One conversion at a time is built in a field area
// (numbers first into a small digit area, backwards), then padded into place
// in the result. Both the result and the field stop advancing at 300
// characters, so no width, precision or text can write past them.
#include "support/format.h"

#include "base/ascii.h"

namespace pelk {
namespace {

// The group separator, then the digits of value 0 to 35.
constexpr char kDigitTable[] = ",0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr char kGroupSeparator = kDigitTable[0];
constexpr const char* kDigits = kDigitTable + 1;

constexpr uint16_t kTextLimit = 200;  // characters of %s without a precision
constexpr uint16_t kDigitArea = 16;   // 11 octal digits and 3 separators fit

enum DirectiveFlag : uint8_t {
  kLeftJustify = 1,
  kZeroPad = 2,
  kHasPrecision = 4,
  kGroupDigits = 8,
  kLongNumber = 16,
};

struct Directive {
  uint8_t flags;
  uint16_t width;
  uint16_t precision;
  char conversion;  // as written; '\0' when the format ended first
};

struct Result {
  char* dest;
  uint16_t index;
};

struct Field {
  char area[kFormatCap + 1];
  uint16_t length;  // counts toward the width, a zero character too
};

struct ArgList {
  const Arg* args;
  uint16_t count;
  uint16_t next;
};

void put_result(Result& result, char c) {
  result.dest[result.index] = c;
  if (result.index < kFormatCap) ++result.index;
}

void put_field(Field& field, char c) {
  field.area[field.length] = c;
  if (field.length < kFormatCap) ++field.length;
}

// Reads a run of decimal digits as a 16-bit number; longer runs wrap.
uint16_t read_decimal(const char*& p) {
  uint16_t value = 0;
  while (is_digit(*p)) {
    value = static_cast<uint16_t>(value * 10 + (*p - '0'));
    ++p;
  }
  return value;
}

// Reads the parts after "%" in their fixed order; p ends at the conversion
// character, or at the format's terminator when the format ends first.
const char* read_directive(const char* p, Directive& directive) {
  directive = Directive{0, 0, 0, '\0'};
  if (*p == '-') {
    directive.flags |= kLeftJustify;
    ++p;
  }
  if (*p == '0') directive.flags |= kZeroPad;  // and the width's first digit
  directive.width = read_decimal(p);
  if (*p == '.') {
    directive.flags |= kHasPrecision;
    ++p;
    directive.precision = read_decimal(p);
  }
  if (*p == ',') {
    directive.flags |= kGroupDigits;
    ++p;
  }
  if (*p == 'l') {
    directive.flags |= kLongNumber;
    ++p;
  }
  directive.conversion = *p;
  return p;
}

// Gives the next argument, or nullptr when the list is used up.
const Arg* take_arg(ArgList& list) {
  if (list.args == nullptr || list.next >= list.count) return nullptr;
  const Arg* arg = &list.args[list.next++];
  return arg->tag == ArgTag::None ? nullptr : arg;
}

bool is_number_arg(const Arg* arg) {
  return arg != nullptr &&
         (arg->tag == ArgTag::Int16 || arg->tag == ArgTag::Int32 ||
          arg->tag == ArgTag::Char);
}

// The value as the conversion sees it: all 32 bits with "l", else the low
// 16 bits, widened with their sign for d and without it for other bases.
uint32_t number_bits(const Arg& arg, bool is_long, bool is_signed) {
  const uint32_t bits = static_cast<uint32_t>(arg.number);
  if (is_long) return bits;
  const uint16_t low = static_cast<uint16_t>(bits);
  if (!is_signed) return low;
  return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(low)));
}

// Writes the digits of magnitude backwards into the end of digits, with a
// separator before every further group of three; gives the first index.
uint16_t write_digits(char (&digits)[kDigitArea], uint32_t magnitude,
                      uint32_t base, bool grouped) {
  uint16_t start = kDigitArea;
  uint16_t in_group = 0;
  do {
    if (grouped && in_group == 3) {
      digits[--start] = kGroupSeparator;
      in_group = 0;
    }
    digits[--start] = kDigits[magnitude % base];
    magnitude /= base;
    ++in_group;
  } while (magnitude != 0);
  return start;
}

void build_number(Field& field, const Directive& directive, const Arg* arg,
                  uint32_t base, bool is_signed) {
  if (!is_number_arg(arg)) return;
  const uint32_t bits =
      number_bits(*arg, (directive.flags & kLongNumber) != 0, is_signed);
  const bool negative = is_signed && (bits & 0x80000000u) != 0;
  // Negating in unsigned arithmetic keeps the most negative value whole.
  const uint32_t magnitude = negative ? 0u - bits : bits & 0x7FFFFFFFu;

  char digits[kDigitArea];
  const uint16_t start = write_digits(digits, magnitude, base,
                                      (directive.flags & kGroupDigits) != 0);
  if (negative) put_field(field, '-');
  for (uint16_t i = start; i < kDigitArea; ++i) put_field(field, digits[i]);
}

// The low 8 bits as one character; a zero one is counted but never shown.
void build_char(Field& field, const Arg* arg) {
  if (!is_number_arg(arg)) return;
  put_field(field, static_cast<char>(static_cast<uint8_t>(arg->number)));
}

void build_text(Field& field, const Directive& directive, const Arg* arg) {
  if (arg == nullptr || arg->tag != ArgTag::Text || arg->text == nullptr)
    return;
  const uint16_t limit =
      (directive.flags & kHasPrecision) != 0 ? directive.precision : kTextLimit;
  for (uint16_t i = 0; i < limit && arg->text[i] != '\0'; ++i)
    put_field(field, arg->text[i]);
}

// Pads stop once the result is full: further characters could only
// overwrite the terminator's position.
void put_pads(Result& result, char pad, uint16_t count) {
  for (uint16_t i = 0; i < count && result.index < kFormatCap; ++i)
    put_result(result, pad);
}

void pad_into_place(Result& result, const Field& field,
                    const Directive& directive) {
  const uint16_t pads =
      directive.width > field.length
          ? static_cast<uint16_t>(directive.width - field.length)
          : 0;
  const bool left = (directive.flags & kLeftJustify) != 0;
  if (!left)
    put_pads(result, (directive.flags & kZeroPad) != 0 ? '0' : ' ', pads);
  for (uint16_t i = 0; i < field.length && field.area[i] != '\0'; ++i)
    put_result(result, field.area[i]);
  if (left) put_pads(result, ' ', pads);
}

void convert(Result& result, const Directive& directive, ArgList& list) {
  Field field;
  field.length = 0;
  switch (to_lower(directive.conversion)) {
    case 'd': build_number(field, directive, take_arg(list), 10, true); break;
    case 'u': build_number(field, directive, take_arg(list), 10, false); break;
    case 'o': build_number(field, directive, take_arg(list), 8, false); break;
    case 'x': build_number(field, directive, take_arg(list), 16, false); break;
    case 'a': build_number(field, directive, take_arg(list), 36, false); break;
    case 'c': build_char(field, take_arg(list)); break;
    case 's': build_text(field, directive, take_arg(list)); break;
    default:
      // Any other character stands for itself, without pads or argument.
      put_result(result, directive.conversion);
      return;
  }
  pad_into_place(result, field, directive);
}

}  // namespace

uint16_t format_args(char* dest, const char* format, const Arg* args,
                     uint16_t count) {
  Result result{dest, 0};
  ArgList list{args, count, 0};
  const char* p = format != nullptr ? format : "";
  while (*p != '\0') {
    if (*p != '%') {
      put_result(result, *p++);
      continue;
    }
    Directive directive;
    p = read_directive(p + 1, directive);
    if (directive.conversion == '\0') break;  // the format ended inside it
    ++p;
    convert(result, directive, list);
  }
  dest[result.index] = '\0';
  return result.index;
}

}  // namespace pelk
