#include "shell/step_protocol.h"
#include "steps/steps.h"

namespace pelk {

void convert_system_record(Converter& c) {
  static const char* const kHeader[] = {
      "This step will create a basic v12 PELK.SYS that contains ",
      "v11's number of of callers, quote file position, etc.",
  };
  print_step_header(c.platform, kHeader);
  if (!ask_do_this(c.platform)) return;
}

}  // namespace pelk
