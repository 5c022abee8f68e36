#include "steps/pelk_ini.h"

#include "steps/checked_output.h"
#include "steps/write_report.h"
#include "support/file_layer.h"

namespace pelk {

bool append_to_pelk_ini(Converter& c, const IniLine* lines, uint16_t count) {
  char name[kFileNameSize];
  const bool fits = name_under_prefix(name, c.output_prefix, kPelkIniName);

  int16_t handle = fits ? file_open(c.files, name, kAccessReadWrite) : -1;
  if (handle == -1) {
    // Only a missing file is made afresh: creating one that exists but
    // would not open would empty the lines the earlier steps wrote.
    if (!fits || file_attributes(c.files, name) != -1) {
      report_cant_write(c, kPelkIniReportName);
      return false;
    }
    handle = create_under_prefix(c.files, c.output_prefix, kPelkIniName);
  } else {
    // Reading every line leaves the position at the physical end of the file,
    // so the new lines follow whatever it held, end-of-file marks included.
    // A failed read gives the same short count as the end of the file, and
    // writing there would overwrite the file's lines: the end counts as
    // reached only when a second read there finds nothing either.
    char line[kReadLineSize];
    while (read_line(c.files, handle, line, kReadLineSize) != 0 ||
           read_line(c.files, handle, line, kReadLineSize) != 0) {
    }
  }

  CheckedOutput out = checked_output(c.files, handle);
  for (uint16_t i = 0; i < count; ++i)
    put_format(out, lines[i].format, lines[i].value);
  const bool written = close_checked(out);
  if (!written) report_cant_write(c, kPelkIniReportName);
  return written;
}

}  // namespace pelk
