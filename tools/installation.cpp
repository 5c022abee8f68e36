/*
 * Builds a small tree of directories and files from a line-based description, first in memory and
 * then on disk. The parser reads one line at a time and keeps at most one block open; the open
 * block decides whether a line goes to the top-level, text or record handler. Text lines join
 * their file at once, while a record is filled in a buffer of fixed size and joins its file at
 * "end". Handlers report failure by returning false with the message left in the parser, and the
 * first failure stops the run. The combined entry point parses everything before it writes, so a
 * bad description leaves the disk untouched.
 */
#include "installation.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>

namespace pelk {

namespace {

// Text, Char and Day have their own parsing in set_field. Byte, Word and Dword share one path
// there, where the field's width alone decides range and storage.
enum class Kind { Text, Byte, Word, Dword, Char, Day };

// A named slice of a record. Offset plus width must stay within the size given in kRecordKinds,
// since set_field writes there without a bounds check of its own.
struct Field {
  const char* name;
  uint16_t offset;
  uint16_t width;  // bytes
  Kind kind;
};

// These fields cover all 212 bytes. callers-low and callers-high are the two halves that the
// "callers" statement sets together.
const Field kAreaFields[] = {
    {"callers-low", 0, 2, Kind::Word},
    {"privilege", 2, 2, Kind::Word},
    {"message-path", 4, 120, Kind::Text},
    {"upload-path", 124, 40, Kind::Text},
    {"download-path", 164, 40, Kind::Text},
    {"flags", 204, 2, Kind::Word},
    {"callers-high", 206, 2, Kind::Word},
    {"quote-position", 208, 4, Kind::Dword},
};

// Bytes 72 to 111 have no name here because the "pair" statement fills them. Other gaps, such as
// 132 and 164, can be reached by offset with byte, word, dword or bytes.
const Field kUserFields[] = {
    {"name", 0, 36, Kind::Text},          {"second-text", 36, 36, Kind::Text},
    {"third-text", 112, 16, Kind::Text},  {"word-128", 128, 2, Kind::Word},
    {"setting-code", 130, 2, Kind::Word}, {"word-134", 134, 2, Kind::Word},
    {"word-136", 136, 2, Kind::Word},     {"word-138", 138, 2, Kind::Word},
    {"privilege", 140, 2, Kind::Word},    {"fourth-text", 142, 20, Kind::Text},
    {"word-162", 162, 2, Kind::Word},     {"word-166", 166, 2, Kind::Word},
    {"word-168", 168, 2, Kind::Word},     {"word-170", 170, 2, Kind::Word},
    {"word-172", 172, 2, Kind::Word},     {"byte-174", 174, 1, Kind::Byte},
    {"byte-175", 175, 1, Kind::Byte},     {"word-176", 176, 2, Kind::Word},
    {"word-178", 178, 2, Kind::Word},
};

// Bytes without a name, such as 0 to 5 and 23 to 33, stay zero unless a statement sets them by
// offset.
const Field kEventFields[] = {
    {"day", 6, 2, Kind::Day},      {"hour", 8, 2, Kind::Word},
    {"minute", 10, 2, Kind::Word}, {"length", 14, 2, Kind::Word},
    {"state", 16, 2, Kind::Word},  {"errorlevel", 20, 2, Kind::Word},
    {"tag", 22, 1, Kind::Char},
};

const Field kNodeFields[] = {
    {"node", 0, 2, Kind::Word},
    {"net", 168, 2, Kind::Word},
    {"alt-node", 170, 2, Kind::Word},
    {"alt-net", 172, 2, Kind::Word},
};

struct RecordKind {
  const char* keyword;
  size_t size;
  const Field* fields;
  size_t field_count;
};

// Deducing N from the array keeps the field count in step with the table when fields are added or
// removed.
template <size_t N>
constexpr RecordKind record_kind(const char* keyword, size_t size,
                                 const Field (&fields)[N]) {
  return {keyword, size, fields, N};
}

// The size is exactly what one block appends to its file, so changing it shifts each later record
// in that file.
const RecordKind kRecordKinds[] = {
    record_kind("area", 212, kAreaFields),
    record_kind("user", 180, kUserFields),
    record_kind("event", 34, kEventFields),
    record_kind("node", 174, kNodeFields),
};

// The position is the stored value: "Sun" gives 0 and "All" gives 7. The match is exact, so "sun"
// is not a day name.
const char* const kDayNames[] = {"Sun", "Mon", "Tue", "Wed",
                                 "Thu", "Fri", "Sat", "All"};

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && is_blank(s[b])) ++b;
  while (e > b && is_blank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Splits off the first word; rest keeps everything after the blanks behind it.
std::string first_word(const std::string& s, std::string& rest) {
  size_t e = 0;
  while (e < s.size() && !is_blank(s[e])) ++e;
  size_t r = e;
  while (r < s.size() && is_blank(s[r])) ++r;
  rest = s.substr(r);
  return s.substr(0, e);
}

// Reads decimal or 0x hexadecimal with an optional minus: "-0x10" gives -16, and "010" gives 10
// because a leading zero does not mean octal. The whole string must be digits, so blanks have to
// be trimmed first. On failure out keeps its old value.
bool parse_number(const std::string& s, long long& out) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && s[i] == '-') negative = true, ++i;
  int base = 10;
  if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X'))
    base = 16, i += 2;
  // Catches an empty string, a lone "-" and a bare "0x".
  if (i == s.size()) return false;
  long long value = 0;
  for (; i < s.size(); ++i) {
    int digit;
    char c = s[i];
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return false;
    if (digit >= base) return false;
    value = value * base + digit;
    // Checked after each digit, so value cannot overflow however long the input is. The limit
    // applies before the sign, and narrower limits are left to in_range.
    if (value > 0xFFFFFFFFLL) return false;
  }
  out = negative ? -value : value;
  return true;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A TEXT value: verbatim, or quoted with escapes.
bool parse_text(const std::string& raw, std::string& out, std::string& why) {
  std::string s = trim(raw);
  out.clear();
  // Without an opening quote backslashes are ordinary characters, so DOS paths need no doubling.
  // Blanks at either end, or an empty value written on purpose, need the quotes or are lost.
  if (s.empty() || s[0] != '"') {
    out = s;
    return true;
  }
  size_t i = 1;
  for (; i < s.size() && s[i] != '"'; ++i) {
    if (s[i] != '\\') {
      out += s[i];
      continue;
    }
    // A backslash as the last character leaves i at the end, which the check after the loop
    // reports as a missing closing quote.
    if (++i == s.size()) break;
    switch (s[i]) {
      case '\\': out += '\\'; break;
      case '"': out += '"'; break;
      case 'r': out += '\r'; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      // A single zero byte, not the start of an octal number: \012 gives a zero byte followed by
      // "12".
      case '0': out += '\0'; break;
      case 'x': {
        // Takes exactly two digits, so \x41B gives "A" and then "B".
        int hi = i + 1 < s.size() ? hex_digit(s[i + 1]) : -1;
        int lo = i + 2 < s.size() ? hex_digit(s[i + 2]) : -1;
        if (hi < 0 || lo < 0) {
          why = "\\x needs two hex digits";
          return false;
        }
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        break;
      }
      default: why = std::string("unknown escape \\") + s[i]; return false;
    }
  }
  // The first condition means no closing quote was found, the second that something follows it.
  if (i >= s.size() || i + 1 != s.size()) {
    why = "quoted text must end with its closing quote";
    return false;
  }
  return true;
}

// Stores the low byte first: 0x1234 in two bytes becomes 34 12. A negative value goes in as two's
// complement, so -1 becomes FF FF. The caller checks range and offset.
void put_le(std::string& record, size_t offset, long long value, size_t width) {
  for (size_t b = 0; b < width; ++b)
    record[offset + b] = static_cast<char>((value >> (8 * b)) & 0xFF);
}

// Accepts both the signed and the unsigned reading of a width, so for two bytes -1 and 65535 are
// both valid and store the same bytes.
bool in_range(long long v, size_t width) {
  if (width == 1) return v >= -128 && v <= 255;
  if (width == 2) return v >= -32768 && v <= 65535;
  return v >= -2147483648LL && v <= 4294967295LL;
}

// State carried from line to line. block_file and line_end matter while a text block is open;
// block_file, kind and record while a record block is open.
struct Parser {
  explicit Parser(Installation& installation) : out(installation) {}

  Installation& out;
  std::string error;
  int line_number = 0;
  // The open block: none, a text file, or a record.
  enum class Block { None, Text, Record } block = Block::None;
  std::string block_file;
  const char* line_end = "\r\n";
  const RecordKind* kind = nullptr;
  std::string record;

  // Returns false so that a handler can report and leave in one statement.
  bool fail(const std::string& why) {
    error = "line " + std::to_string(line_number) + ": " + why;
    return false;
  }

  // Finds a file by its exact name or adds an empty one, so files keep the order in which they are
  // first named. Use the reference at once: adding another file may move the strings, which is why
  // blocks remember a name instead.
  std::string& file(const std::string& name) {
    for (auto& f : out.files)
      if (f.first == name) return f.second;
    out.files.emplace_back(name, std::string());
    return out.files.back().second;
  }

  bool check_name(const std::string& name) {
    if (name.empty()) return fail("a file name is missing");
    // Joining an absolute name to the output directory would discard that directory, so a leading
    // slash of either kind is refused.
    if (name[0] == '/' || name[0] == '\\')
      return fail("names are relative to the output directory: " + name);
    std::string host = name;
    for (char& c : host)
      if (c == '\\') c = '/';
    // The added slashes let one search find ".." at the start, middle or end: "a/.." becomes
    // "/a/../". A name such as "..x" still passes.
    if (("/" + host + "/").find("/../") != std::string::npos)
      return fail("names stay inside the output directory: " + name);
    return true;
  }

  bool number(const std::string& s, long long& v) {
    if (!parse_number(trim(s), v)) return fail("not a number: " + s);
    return true;
  }

  bool text(const std::string& s, std::string& v) {
    std::string why;
    if (!parse_text(s, v, why)) return fail(why);
    return true;
  }

  bool top_level(const std::string& keyword, const std::string& rest);
  bool text_line(const std::string& trimmed, const std::string& keyword,
                 const std::string& rest);
  bool record_line(const std::string& keyword, const std::string& rest);
  bool set_field(const Field& f, const std::string& value);
};

bool Parser::top_level(const std::string& keyword, const std::string& rest) {
  std::string args;
  std::string name = first_word(rest, args);
  if (keyword == "directory") {
    if (!check_name(name)) return false;
    out.directories.push_back(name);
    return true;
  }
  if (keyword == "text") {
    if (!check_name(name)) return false;
    std::string mode = trim(args);
    if (mode.empty() || mode == "crlf")
      line_end = "\r\n";
    else if (mode == "lf")
      line_end = "\n";
    else if (mode == "cr")
      line_end = "\r";
    else if (mode == "none")
      line_end = "";
    else
      return fail("unknown line end: " + mode);
    // Creates the file now, so a block without lines still yields an empty file. A file named
    // before keeps its bytes and the block adds to them.
    file(name);
    block = Block::Text;
    block_file = name;
    return true;
  }
  if (keyword == "length" || keyword == "append") {
    if (!check_name(name)) return false;
    if (keyword == "append") {
      std::string bytes;
      if (!text(args, bytes)) return false;
      file(name) += bytes;
      return true;
    }
    long long n;
    if (!number(args, n)) return false;
    if (n < 0 || n > (1 << 24)) return fail("length out of range");
    // Cuts a longer file or pads a shorter one with zero bytes. Order matters: an "append" after
    // this lands behind the padding.
    file(name).resize(static_cast<size_t>(n), '\0');
    return true;
  }
  for (const RecordKind& k : kRecordKinds) {
    if (keyword != k.keyword) continue;
    if (!check_name(name)) return false;
    file(name);
    block = Block::Record;
    block_file = name;
    kind = &k;
    // Each block starts from zeros, so fields that are not set read as zero. Several blocks for
    // one file put their records one after another.
    record.assign(k.size, '\0');
    return true;
  }
  return fail("unknown statement: " + keyword);
}

bool Parser::text_line(const std::string& trimmed, const std::string& keyword,
                       const std::string& rest) {
  // Everything behind the bar is taken literally, with no quotes or escapes. Indexing is valid
  // because parse_installation skips empty lines.
  if (trimmed[0] == '|') {
    file(block_file) += trimmed.substr(1) + line_end;
    return true;
  }
  std::string value;
  if (keyword == "line" || keyword == "bytes") {
    if (!text(rest, value)) return false;
    file(block_file) += value;
    if (keyword == "line") file(block_file) += line_end;
    return true;
  }
  return fail("a text line begins with '|', \"line\" or \"bytes\"");
}

bool Parser::set_field(const Field& f, const std::string& value) {
  if (f.kind == Kind::Text) {
    std::string t;
    if (!text(value, t)) return false;
    if (t.size() > f.width)
      return fail(std::string(f.name) + " is longer than " +
                  std::to_string(f.width) + " bytes");
    record.replace(f.offset, t.size(), t);
    // A shorter text gets one zero byte as terminator; bytes behind it keep what earlier
    // statements put there. A text that fills the whole width has no terminator.
    if (t.size() < f.width) record[f.offset + t.size()] = '\0';
    return true;
  }
  if (f.kind == Kind::Char) {
    std::string t;
    if (!text(value, t)) return false;
    if (t.size() != 1) return fail(std::string(f.name) + " is one character");
    record[f.offset] = t[0];
    return true;
  }
  // -1 marks that no day name matched, in which case the value is read as a number. A Day field
  // therefore also accepts plain numbers within its width.
  long long v = -1;
  if (f.kind == Kind::Day)
    for (int d = 0; d < 8; ++d)
      if (trim(value) == kDayNames[d]) v = d;
  if (v < 0 && !number(value, v)) return false;
  if (!in_range(v, f.width))
    return fail(std::string(f.name) + " out of range: " + trim(value));
  put_le(record, f.offset, v, f.width);
  return true;
}

bool Parser::record_line(const std::string& keyword, const std::string& rest) {
  std::string args;
  if (keyword == "byte" || keyword == "word" || keyword == "dword" ||
      keyword == "bytes") {
    long long offset = 0;
    std::string value_text;
    if (!number(first_word(rest, args), offset)) return false;
    size_t width = keyword == "byte" ? 1 : keyword == "word" ? 2 : 4;
    if (keyword == "bytes") {
      if (!text(args, value_text)) return false;
      // For "bytes" the width is the length after escapes are decoded, so the value has to be
      // parsed before the bounds check.
      width = value_text.size();
    }
    // The negative test must come first, as the cast would turn a negative offset into a huge one.
    // In a 212-byte record a word at 210 fits, while one at 211 would need 213 bytes.
    if (offset < 0 || static_cast<size_t>(offset) + width > record.size())
      return fail("offset outside the record");
    if (keyword == "bytes") {
      record.replace(static_cast<size_t>(offset), width, value_text);
      return true;
    }
    long long v;
    if (!number(args, v)) return false;
    if (!in_range(v, width)) return fail(keyword + " out of range");
    put_le(record, static_cast<size_t>(offset), v, width);
    return true;
  }
  // Splits one 32-bit count over two words that lie apart: 100000 puts 34464 at offset 0 and 1 at
  // offset 206.
  if (std::string(kind->keyword) == "area" && keyword == "callers") {
    long long v;
    if (!number(rest, v)) return false;
    if (v < 0 || v > 0xFFFFFFFFLL) return fail("callers out of range");
    put_le(record, 0, v & 0xFFFF, 2);
    put_le(record, 206, v >> 16, 2);
    return true;
  }
  if (std::string(kind->keyword) == "user" && keyword == "pair") {
    long long i, first, second;
    std::string tail;
    if (!number(first_word(rest, args), i)) return false;
    if (!number(first_word(args, tail), first) || !number(tail, second))
      return false;
    if (i < 0 || i > 9) return fail("pair numbers run from 0 to 9");
    if (!in_range(first, 2) || !in_range(second, 2))
      return fail("pair out of range");
    // Ten pairs of words, four bytes each, fill the space between second-text and third-text: pair
    // 0 lies at 72 and 74, pair 9 at 108 and 110.
    put_le(record, 72 + 4 * static_cast<size_t>(i), first, 2);
    put_le(record, 74 + 4 * static_cast<size_t>(i), second, 2);
    return true;
  }
  for (size_t n = 0; n < kind->field_count; ++n)
    if (keyword == kind->fields[n].name)
      return set_field(kind->fields[n], rest);
  return fail("no field " + keyword + " in a " + kind->keyword + " record");
}

}  // namespace

// Returns 0 on success and 1 with error set. out is cleared first, and after a failure it holds
// whatever was parsed up to the bad line.
int parse_installation(const std::string& description, Installation& out,
                       std::string& error) {
  out = Installation();
  Parser p(out);
  size_t start = 0;
  while (start < description.size()) {
    size_t end = description.find('\n', start);
    if (end == std::string::npos) end = description.size();
    std::string line = description.substr(start, end - start);
    start = end + 1;
    // Counted before blank and comment lines are skipped, so messages match the line numbers an
    // editor shows.
    ++p.line_number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string trimmed = trim(line);
    // This also applies inside blocks, so a text line that is empty or starts with "#" has to be
    // written behind a bar.
    if (trimmed.empty() || trimmed[0] == '#') continue;
    // A text line keeps its trailing blanks: take it from the bar on.
    if (p.block == Parser::Block::Text && trimmed[0] == '|')
      trimmed = line.substr(line.find('|'));
    std::string rest;
    std::string keyword = first_word(trimmed, rest);
    bool ok = true;
    // With no block open, "end" falls through to top_level and is refused as an unknown statement.
    // A text line reading "end" is written "|end".
    if (keyword == "end" && rest.empty() && p.block != Parser::Block::None) {
      if (p.block == Parser::Block::Record) p.file(p.block_file) += p.record;
      p.block = Parser::Block::None;
    } else if (p.block == Parser::Block::Text) {
      ok = p.text_line(trimmed, keyword, rest);
    } else if (p.block == Parser::Block::Record) {
      ok = p.record_line(keyword, rest);
    } else {
      ok = p.top_level(keyword, rest);
    }
    if (!ok) {
      error = p.error;
      return 1;
    }
  }
  if (p.block != Parser::Block::None) {
    error = "the block for " + p.block_file + " has no \"end\"";
    return 1;
  }
  return 0;
}

int write_installation(const Installation& installation,
                       const std::string& outdir, std::string& error) {
  namespace fs = std::filesystem;
  // Both separators lead to the same kind of host path, while error messages keep the spelling of
  // the description.
  auto host = [&](const std::string& name) {
    std::string h = name;
    for (char& c : h)
      if (c == '\\') c = '/';
    return fs::path(outdir) / h;
  };
  std::error_code ec;
  fs::create_directories(outdir, ec);
  for (const std::string& d : installation.directories) {
    fs::create_directories(host(d), ec);
    // The error code of the call above is not read; this test decides, and a directory that
    // already existed counts as success.
    if (!fs::is_directory(host(d))) {
      error = "cannot make directory " + d;
      return 1;
    }
  }
  for (const auto& [name, bytes] : installation.files) {
    fs::path path = host(name);
    // Parents are made for each file, so a "directory" statement is needed only for directories
    // that would otherwise not exist. A failure here shows up when the file is opened.
    fs::create_directories(path.parent_path(), ec);
    // Binary mode keeps the line ends chosen in the description. An existing file is replaced.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f != nullptr &&
              std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Buffered bytes may reach the disk only on closing, so a full disk can first show here. Files
    // written before a failure stay in place.
    if (f != nullptr && std::fclose(f) != 0) ok = false;
    if (!ok) {
      error = "cannot write " + name;
      return 1;
    }
  }
  return 0;
}

int make_installation(const std::string& description, const std::string& outdir,
                      std::string& error) {
  Installation installation;
  if (parse_installation(description, installation, error) != 0) return 1;
  return write_installation(installation, outdir, error);
}

}  // namespace pelk
