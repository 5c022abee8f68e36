#include "shell/step_protocol.h"
#include "steps/steps.h"

namespace pelk {

void convert_caller_records(Converter& c) {
  static const char* const kHeader[] = {
      "Creating v12's CALLER.SYS from v11's USER.BBS.",
  };
  print_step_header(c.platform, kHeader);
  if (!ask_do_this(c.platform)) return;
}

}  // namespace pelk
