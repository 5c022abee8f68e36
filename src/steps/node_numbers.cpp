#include "shell/step_protocol.h"
#include "steps/steps.h"

namespace pelk {

void convert_node_numbers(Converter& c) {
  static const char* const kHeader[] = {
      "This step converts your node number stored in MAIL.SYS, that you",
      "set with the '4' command, into text commands in the configuration",
      "file \"V11PELK.INI\".",
  };
  print_step_header(c.platform, kHeader);
  if (!ask_do_this(c.platform)) return;
}

}  // namespace pelk
