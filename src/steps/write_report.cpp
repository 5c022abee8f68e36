/*
 * Reports a failed output and marks the whole run incomplete; the caller goes on.
 */
#include "steps/write_report.h"

#include "console/console.h"

namespace pelk {

void report_cant_write(Converter& c, const char* upper_name) {
  c.incomplete = true;
  standard_output(c.platform, "Can't write %s%s!\r\n", c.output_prefix,
                  upper_name);
}

}  // namespace pelk
