/*
 * Turns the numbered v11 area files into one text file of v12 area lines, once the user agrees to
 * the step. The area files are gone through twice, since one record can describe both a message
 * area and a file area and all message lines come first. For each file found, convert_area loads
 * the record and works out the privilege level; a writer then takes the paths, fetches a
 * description from the area's directory and puts out the line. Writes go unchecked until
 * close_checked gives the verdict on the whole output.
 */
#include <cstring>

#include "console/step_protocol.h"
#include "steps/checked_output.h"
#include "steps/record_fields.h"
#include "steps/record_layouts.h"
#include "steps/steps.h"
#include "steps/write_report.h"
#include "support/bytes.h"

namespace pelk {

namespace {

constexpr uint16_t kAreaCount = 100;
const char kDescriptionName[] = "dir.bbs";

enum class AreaKind { Message, File };

// Takes a stored path no further than the end of its field.
void take_path(char* dest, const uint8_t* record, uint16_t ofs,
               uint16_t width) {
  // dest must have width bytes: a field without a zero byte gives width - 1 characters and a
  // terminator.
  copy_field_text(reinterpret_cast<uint8_t*>(dest), record + ofs, width);
}

// The first line of path + "dir.bbs", cut at its first control character.
// Gives false when the file cannot be opened, or its name does not fit.
bool read_description(Converter& c, const char* path, char* description) {
  char name[kFileNameSize];
  const size_t length = strlen(path);
  // sizeof counts the terminator, so 8 bytes must be free behind the path. No separator is put
  // between the two: the path has to bring its own.
  if (length + sizeof kDescriptionName > sizeof name) return false;
  memcpy(name, path, length);
  memcpy(name + length, kDescriptionName, sizeof kDescriptionName);

  const int16_t file = file_open(c.files, name, kAccessRead);
  if (file == -1) return false;
  read_line(c.files, file, description, kReadLineSize);
  file_close(c.files, file);
  for (char* p = description; *p != 0; ++p) {
    // Without the cast, a signed char would make codes from 128 up negative, and an accented
    // letter would end the description.
    if (static_cast<uint8_t>(*p) < 32) {
      *p = 0;
      break;
    }
  }
  return true;
}

void write_msg_area(Converter& c, CheckedOutput& out, uint16_t area,
                    const uint8_t* record, int16_t level) {
  char path[kAreaMsgPathLen];
  take_path(path, record, kAreaMsgPathOfs, kAreaMsgPathLen);
  if (path[0] == 0) return;
  char description[kReadLineSize];
  if (!read_description(c, path, description))
    strcpy(description, "No msg area description!");
  // Only after read_description, which needs the trailing separator to join the path to the file
  // name.
  trim_trailing_separator(c.platform, path);

  put_format(out, "MsgArea = %s D=\"%s\" P=%d", path, description, level);
  if (area == 0) put_format(out, " O=G)oodBye");
  if (area == 1) put_format(out, " O=NewCaller");
  if (get_le16(record + kAreaFlagsOfs) & kAreaFlagPelkNet)
    put_format(out, " O=PelkNet");
  put_format(out, " ; was v11 msg area #%d\r\n", static_cast<int16_t>(area));
}

void write_file_area(Converter& c, CheckedOutput& out, uint16_t area,
                     const uint8_t* record, int16_t level) {
  char download[kAreaDownloadPathLen];
  take_path(download, record, kAreaDownloadPathOfs, kAreaDownloadPathLen);
  if (download[0] == 0) return;
  char upload[kAreaUploadPathLen];
  take_path(upload, record, kAreaUploadPathOfs, kAreaUploadPathLen);
  char description[kReadLineSize];
  if (!read_description(c, download, description))
    strcpy(description, "No file area description!");
  trim_trailing_separator(c.platform, download);

  put_format(out, "FileArea = %s D=\"%s\" P=%d", download, description, level);
  trim_trailing_separator(c.platform, upload);
  if (upload[0] != 0) {
    put_format(out, " U=\"%s\"", upload);
    // Both paths have been trimmed by now, so they are compared in the form in which they are
    // written. The comparison minds case.
    if (strcmp(download, upload) != 0) put_format(out, " O=OverWrite ");
  }
  if (area == 1) put_format(out, " O=Newcaller");
  if (get_le16(record + kAreaFlagsOfs) & kAreaFlagPelkNet)
    put_format(out, " O=PelkNet");
  put_format(out, " ; was v11 file area #%d\r\n", static_cast<int16_t>(area));
}

// One area of one kind: a line, or nothing when the area file is missing
// or the record has no area of that kind.
void convert_area(Converter& c, CheckedOutput& out, AreaKind kind,
                  uint16_t area) {
  char name[kFormatCap + 1];
  if (area == 0)
    strcpy(name, "system.bbs");
  else
    format_text(name, "system%d.bbs", static_cast<int16_t>(area));
  const int16_t file = file_open(c.files, name, kAccessRead);
  if (file == -1) return;
  // A short file counts its missing bytes as zero.
  uint8_t record[kAreaRecordSize] = {};
  file_read(c.files, file, record, kAreaRecordSize);
  file_close(c.files, file);

  // Area 0 gets level 7 whatever its record says; the other areas have their stored privilege code
  // mapped.
  const int16_t level = area == 0 ? 7
                                  : static_cast<int16_t>(privilege_level(
                                        get_le16s(record + kAreaPrivilegeOfs)));
  if (kind == AreaKind::Message)
    write_msg_area(c, out, area, record, level);
  else
    write_file_area(c, out, area, record, level);
}

}  // namespace

void convert_areas(Converter& c) {
  static const char* const kHeader[] = {
      "Convert v11's SYSTEMn.BBS files into a v12 AREAS.INI",
      "configuration file. You can replace the Pelk Software-supplied",
      "AREAS.INI with this file, but it is suggested that you",
      "preserve the documentation contained in the sample file, in",
      "order to take advantage of extentions and additions to the",
      "software.",
  };
  print_step_header(c.platform, kHeader);
  if (!ask_do_this(c.platform)) return;

  // Created only after the yes, so that declining the step leaves an earlier V11AREAS.INI as it
  // was.
  CheckedOutput out = checked_output(
      c.files, create_under_prefix(c.files, c.output_prefix, "V11AREAS.INI"));
  put_format(out, ";\r\n; Message Areas\r\n;\r\n");
  // A missing file does not end the loop: numbers 0 to 99 are all tried, so gaps in the numbering
  // are harmless.
  for (uint16_t area = 0; area < kAreaCount; ++area)
    convert_area(c, out, AreaKind::Message, area);
  put_format(out, ";\r\n; File Areas\r\n;\r\n");
  for (uint16_t area = 0; area < kAreaCount; ++area)
    convert_area(c, out, AreaKind::File, area);
  if (!close_checked(out)) report_cant_write(c, "V11AREAS.INI");
  print_closing_lines(c.platform);
}

}  // namespace pelk
