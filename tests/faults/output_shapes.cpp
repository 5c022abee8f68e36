/*
 * Judges what the converter wrote, allowing for outputs that a fault cut short. shape_problem
 * picks a check by the file's base name: a fixed size, whole records, line endings or, for
 * anything else, agreement with the start of the source. copy_lines takes the copy messages out of
 * a transcript and turns their names into file keys, so they can be compared with keys from the
 * file system.
 */
#include "faults/output_shapes.h"

#include "faults/fault_run.h"
#include "test_helpers.h"

namespace pelk::test::faults {

namespace {

constexpr size_t kSystemRecordBytes = 3708;
constexpr size_t kCallerRecordBytes = 222;

// Empty bytes pass. Both directions are checked, so "a\n\r\n" ends properly but is reported at 1,
// and a lone carriage return inside a line is reported too.
std::string lines_problem(const std::string& bytes) {
  if (!bytes.empty() && !ends_with(bytes, "\r\n"))
    return "its last line has no CR LF";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
      return "a line feed without carriage return at " + std::to_string(i);
    if (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'))
      return "a carriage return without line feed at " + std::to_string(i);
  }
  return "";
}

}  // namespace

std::string base_name(const std::string& key) {
  const size_t slash = key.rfind('/');
  return slash == std::string::npos ? key : key.substr(slash + 1);
}

bool reports_cant_write(const std::string& base) {
  return base == "PELK.SYS" || base == "V11AREAS.INI" ||
         base == "V11EVENTS.INI" || base == "PELKV12.BAT" ||
         base == "V11PELK.INI";
}

std::string shape_problem(const std::string& key, const std::string& bytes,
                          const std::string& source) {
  const std::string base = base_name(key);
  if (base == "PELK.SYS") {
    if (bytes.size() != kSystemRecordBytes)
      return "PELK.SYS of " + std::to_string(bytes.size()) + " bytes";
    return "";
  }
  if (base == "CALLER.SYS") {
    // An empty file passes as zero records. 444 bytes are two records, whose bytes at 0 and 222
    // must be 5; 300 bytes leave 78 over and are reported.
    if (bytes.size() % kCallerRecordBytes != 0)
      return "CALLER.SYS of " + std::to_string(bytes.size()) +
             " bytes, not whole records";
    for (size_t at = 0; at < bytes.size(); at += kCallerRecordBytes)
      if (bytes[at] != 5)
        return "a caller record not beginning with 5 at " + std::to_string(at);
    return "";
  }
  if (ends_with(base, ".INI") || ends_with(base, ".BAT")) {
    const std::string problem = lines_problem(bytes);
    return problem.empty() ? "" : base + ": " + problem;
  }
  // For the source "abcd", the outputs "" and "ab" pass, while "abx" and "abcde" are reported.
  if (source.compare(0, bytes.size(), bytes) != 0 ||
      bytes.size() > source.size())
    return base + " is not a front part of its source";
  return "";
}

std::vector<CopyLine> copy_lines(const std::string& transcript) {
  std::vector<CopyLine> lines;
  const std::string start = "Copying ";
  for (size_t at = transcript.find(start); at != std::string::npos;
       at = transcript.find(start, at + 1)) {
    // Each search starts where the last one matched, and a miss carries through as npos, so one
    // test covers all three. "Copying A.SYS to V12\A.SYS: complete" gives A.SYS, V12/A.SYS and
    // "complete". The colon needs a space behind it, so the one in "C:\" does not end the name.
    const size_t to = transcript.find(" to ", at);
    const size_t colon = transcript.find(": ", to);
    const size_t end = transcript.find("\r\n", colon);
    if (to == std::string::npos || colon == std::string::npos ||
        end == std::string::npos)
      break;
    const size_t from = at + start.size();
    lines.push_back({file_key(transcript.substr(from, to - from)),
                     file_key(transcript.substr(to + 4, colon - to - 4)),
                     transcript.substr(colon + 2, end - colon - 2)});
  }
  return lines;
}

bool stops_the_copies(const std::string& outcome) {
  return outcome == "Disk Full!" || outcome == "can't create the new file?";
}

}  // namespace pelk::test::faults
