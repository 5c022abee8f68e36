#include "shell/step_protocol.h"
#include "steps/steps.h"

namespace pelk {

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
}

}  // namespace pelk
