/*
 * Builds PELK.SYS from the first record of SYSTEM.BBS. The step reads the area record, has
 * build_system_record convert it in memory, and then writes the result with a single call. The
 * input is closed before the output is created, and a missing input leaves no output behind.
 */
#include <cstring>

#include "console/console.h"
#include "console/step_protocol.h"
#include "steps/record_builders.h"
#include "steps/record_layouts.h"
#include "steps/steps.h"
#include "steps/write_report.h"
#include "support/bytes.h"

namespace pelk {

void build_system_record(const uint8_t* area_record, uint8_t* system_record) {
  memset(system_record, 0, kSystemRecordSize);
  memcpy(system_record + kSystemQuotePositionOfs,
         area_record + kAreaQuotePositionOfs, kQuotePositionLen);
  // The high word is widened before the shift so that no bit is lost: high 2 and low 5 give 131077
  // callers.
  const uint32_t callers =
      (static_cast<uint32_t>(get_le16(area_record + kAreaCallersHighOfs))
       << 16) |
      get_le16(area_record + kAreaCallersLowOfs);
  put_le32(system_record + kSystemCallersOfs, callers);
}

void convert_system_record(Converter& c) {
  static const char* const kHeader[] = {
      "This step will create a basic v12 PELK.SYS that contains ",
      "v11's number of of callers, quote file position, etc.",
  };
  print_step_header(c.platform, kHeader);
  if (!ask_do_this(c.platform)) return;

  const int16_t system_file = file_open(c.files, "system.bbs", kAccessRead);
  if (system_file == -1) {
    standard_output(c.platform,
                    "Can't find SYSTEM.BBS? which contains the info\r\n"
                    "mentioned above.\r\n\r\n\r\n");
    return;
  }
  // A short file counts its missing bytes as zero.
  uint8_t area_record[kAreaRecordSize] = {};
  file_read(c.files, system_file, area_record, kAreaRecordSize);
  file_close(c.files, system_file);

  uint8_t system_record[kSystemRecordSize];
  build_system_record(area_record, system_record);

  const int16_t pelk_file =
      create_under_prefix(c.files, c.output_prefix, "pelk.sys");
  const uint16_t written =
      file_write(c.files, pelk_file, system_record, kSystemRecordSize);
  const int16_t closed = file_close(c.files, pelk_file);
  // After a failed create the write and the close both give 0 for handle -1, so one test here
  // covers create, write and close.
  if (pelk_file == -1 || written != kSystemRecordSize || closed != 1)
    report_cant_write(c, "PELK.SYS");
  print_closing_lines(c.platform);
}

}  // namespace pelk
