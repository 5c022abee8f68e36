/*
 * Turns each usable event record of SCHED.BBS into one text line of V11EVENTS.INI. The step reads
 * the records one after another, build_event_line makes the text in memory, and only a line it
 * accepts is written. A missing input file ends the step before any output is created, while a
 * failed output is reported after the closing of the file.
 */
#include <cstring>

#include "console/console.h"
#include "console/step_protocol.h"
#include "steps/checked_output.h"
#include "steps/record_builders.h"
#include "steps/record_layouts.h"
#include "steps/steps.h"
#include "steps/write_report.h"
#include "support/bytes.h"

namespace pelk {

namespace {

// Index 7, "All", counts as a day too, so valid indexes run from 0 to 7.
constexpr int16_t kDayCount = 8;
const char* const kDayNames[kDayCount] = {"Sun", "Mon", "Tue", "Wed",
                                          "Thu", "Fri", "Sat", "All"};
constexpr int16_t kStateUnused = 0;
constexpr int16_t kStateCommentedOut = -1;

// Formats into an area of the formatter's size, then adds what fits of it
// at the end of the line (kEventLineSize bytes).
template <typename... Values>
void append(char* line, const char* format, const Values&... values) {
  char piece[kFormatCap + 1];
  format_text(piece, format, values...);
  size_t used = strlen(line);
  // Stops at 255 characters, which keeps the last byte of the line for the terminator.
  for (const char* s = piece; *s != '\0' && used + 1 < kEventLineSize; ++s)
    line[used++] = *s;
  line[used] = '\0';
}

}  // namespace

// Joins the pieces from left to right. Day 1, 9:05, length 30, tag X and errorlevel 4 give "Mon
// 9:05   30 Errorlevel  4  ; old Schedule X"; state -1 puts a semicolon in front.
int16_t build_event_line(const uint8_t* event, char* line) {
  // append looks for the end of the text with strlen, so the line must start out empty.
  line[0] = 0;
  const int16_t state = get_le16s(event + kEventStateOfs);
  const int16_t day = get_le16s(event + kEventDayOfs);
  if (state == kStateUnused || day < 0 || day >= kDayCount) return 0;

  const char tag = static_cast<char>(event[kEventTagOfs]);
  if (state == kStateCommentedOut) append(line, ";");
  append(line, "%s ", kDayNames[day]);
  append(line, "%2d:%02d ", get_le16s(event + kEventHourOfs),
         get_le16s(event + kEventMinuteOfs));
  append(line, "%4d ", get_le16s(event + kEventLengthOfs));
  if (tag == 'X' || tag == 'Z')
    append(line, "Errorlevel %2d  ; old Schedule %c",
           get_le16s(event + kEventErrorlevelOfs), tag);
  else if (tag == 'Y')
    append(line, "Page           ; same as before");
  else
    append(line, "PelkNet %c ", tag);
  return 1;
}

void convert_scheduled_events(Converter& c) {
  static const char* const kHeader[] = {
      "This step will convert v11's scheduled events (stored",
      "in SCHED.BBS) into a v12 V11EVENTS.INI configuration file.",
      "You can replace the Pelk-Software supplied EVENTS.INI with",
      "V11EVENTS.INI, but it is suggested that you preserve the",
      "documentation contained in the sample file, in order to take",
      "advantage of extentions and additions to the software.",
  };
  print_step_header(c.platform, kHeader);
  if (!ask_do_this(c.platform)) return;

  const int16_t sched_file = file_open(c.files, "sched.bbs", kAccessRead);
  if (sched_file == -1) {
    standard_output(c.platform,
                    "Can't find SCHED.BBS, skipping this step.\r\n\r\n");
    return;
  }
  CheckedOutput out = checked_output(
      c.files, create_under_prefix(c.files, c.output_prefix, "v11events.ini"));

  uint8_t event[kEventRecordSize];
  char line[kEventLineSize];
  // A partial record at the end of the file stops the loop and is dropped.
  while (file_read(c.files, sched_file, event, kEventRecordSize) ==
         kEventRecordSize) {
    if (build_event_line(event, line)) put_format(out, "%s\r\n", line);
  }
  file_close(c.files, sched_file);
  if (!close_checked(out)) report_cant_write(c, "V11EVENTS.INI");
  print_closing_lines(c.platform);
}

}  // namespace pelk
