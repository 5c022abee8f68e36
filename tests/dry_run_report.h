// The lines of a dry run's report, read back by the tests of every level.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pelk::test {

inline constexpr char kDryRunHead[] =
    "Dry run: nothing was written. A run with the same answers would:\r\n";

struct ReportLine {
  enum Kind { kOther, kDirectory, kWrite } kind = kOther;
  std::string name;       // as the report spells it
  uint64_t size = 0;      // kWrite: the final size
  int64_t replaced = -1;  // kWrite: the size replaced, -1 for a new file
  std::string text;       // the whole line
};

// "  make directory NAME", "  write NAME (N bytes, new)" or
// "  write NAME (N bytes, replacing M bytes)"; anything else is kOther.
inline ReportLine parse_report_line(const std::string& line) {
  ReportLine parsed;
  parsed.text = line;
  const std::string made = "  make directory ", write = "  write ";
  if (line.rfind(made, 0) == 0) {
    parsed.kind = ReportLine::kDirectory;
    parsed.name = line.substr(made.size());
    return parsed;
  }
  const size_t open = line.rfind(" (");
  if (line.rfind(write, 0) != 0 || open == std::string::npos ||
      line.back() != ')')
    return parsed;
  const std::string inside = line.substr(open + 2, line.size() - open - 3);
  const size_t digits = inside.find_first_not_of("0123456789");
  if (digits == 0 || digits == std::string::npos) return parsed;
  const std::string rest = inside.substr(digits);
  const std::string replacing = " bytes, replacing ";
  if (rest == " bytes, new") {
    parsed.replaced = -1;
  } else if (rest.rfind(replacing, 0) == 0 &&
             rest.size() > replacing.size() + 6 &&
             rest.compare(rest.size() - 6, 6, " bytes") == 0) {
    const std::string old =
        rest.substr(replacing.size(), rest.size() - replacing.size() - 6);
    if (old.empty() || old.find_first_not_of("0123456789") != std::string::npos)
      return parsed;
    parsed.replaced = std::stoll(old);
  } else {
    return parsed;
  }
  parsed.kind = ReportLine::kWrite;
  parsed.name = line.substr(write.size(), open - write.size());
  parsed.size = std::stoull(inside.substr(0, digits));
  return parsed;
}

// Each line of text (lines end in CR LF), parsed.
inline std::vector<ReportLine> report_lines(const std::string& text) {
  std::vector<ReportLine> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(parse_report_line(text.substr(at, end - at)));
    at = end + 2;
  }
  return lines;
}

}  // namespace pelk::test
