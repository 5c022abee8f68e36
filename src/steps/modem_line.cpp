/*
 * Offers to carry one line of an input file into the configuration file as a commented-out
 * setting. A missing input ends the step before anything is printed, and a refusal leaves the
 * configuration file untouched. The line is read and its file closed before append_to_pelk_ini
 * opens the configuration file.
 */
#include "console/step_protocol.h"
#include "steps/pelk_ini.h"
#include "steps/steps.h"

namespace pelk {

void convert_modem_line(Converter& c) {
  int16_t modem_file = file_open(c.files, "pelkmdm.bbs", kAccessRead);
  if (modem_file == -1) return;
  static const char* const kHeader[] = {
      "This step puts one line of the special modem initialization",
      "file \"PELKMDM.BBS\" into the V11PELK.INI file. Only one",
      "line of the file will be used. This step is optional; most",
      "installations don't even have a \"PELKMDM.BBS\" file.",
      "",
      "IMPORTANT: Pelk's modem handling is radically different than",
      "before; for instance the modem should NOT be in auto-answer. Refer",
      "to the \"Modem Basics\" Appendix in the manual before using this",
      "special initialization.",
  };
  print_step_header(c.platform, kHeader);
  if (!ask_do_this(c.platform)) {
    // The input is already open when the question is asked, so a refusal has to release its handle
    // too.
    file_close(c.files, modem_file);
    return;
  }

  char modem_line[kReadLineSize];
  read_line(c.files, modem_file, modem_line, kReadLineSize);
  file_close(c.files, modem_file);

  // Each form starts with ";", so the copied string stays inactive until that mark is removed.
  const IniLine lines[] = {
      {";MAKE SURE the modem is NOT in auto-answer (ATS0=1)\r\n", Arg()},
      {";Please refer to the \"Modem Basics\" appendix\r\n", Arg()},
      {";modem-string %s   ;special initialization\r\n", Arg(modem_line)},
  };
  append_to_pelk_ini(c, lines);
  print_closing_lines(c.platform);
}

}  // namespace pelk
