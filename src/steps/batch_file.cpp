#include "shell/step_protocol.h"
#include "steps/steps.h"

namespace pelk {

void convert_batch_file(Converter& c) {
  static const char* const kHeader[] = {
      "This step converts the command line switches in your v11 .BAT batch file",
      "into a v12 configuration file V11PELK.INI, and generates a new .BAT file",
      "called \"PELKV12.BAT\".",
  };
  print_step_header(c.platform, kHeader);
  if (!ask_do_this(c.platform)) return;
}

}  // namespace pelk
