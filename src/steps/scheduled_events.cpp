#include "shell/step_protocol.h"
#include "steps/steps.h"

namespace pelk {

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
}

}  // namespace pelk
