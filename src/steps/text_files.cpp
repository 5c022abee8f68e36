#include "shell/step_protocol.h"
#include "steps/steps.h"

namespace pelk {

void copy_text_files(Converter& c) {
  static const char* const kHeader[] = {
      "This step will make copies of all the .BBS text files",
      "whose names changed from v11 to v12. You can find a full list",
      "and description in the manual, but the file name changes are listed",
      "below. (If you specified a subdirectory to put the v12 files in,",
      "this will also make duplicate copies of the files that didn't",
      "change for your convenience.)",
      "",
      "NEWUSER1.BBS becomes NEWCLR1.BBS",
      "NEWUSER2.BBS becomes NEWCLR2.BBS",
      "QNEWUSER.BBS becomes NEWCLR.QST",
      "ANEWUSER.BBS becomes NEWCLR.ANS",
      "BULLETIN.BBS becomes BULLETIN.1",
      "QUESTION.BBS becomes MAINSECT.QST",
      "ANSWERS.BBS  becomes MAINSECT.ANS",
      "C.HLP        becomes CHANGE.HLP",
      "YELL.BBS     becomes PAGE.BBS",
      "SYSOP.LOG    becomes PELK.LOG",
      "MAILER.LOG   becomes PELKNET.LOG",
  };
  print_step_header(c.platform, kHeader);
  if (!ask_do_this(c.platform)) return;
  print_closing_lines(c.platform);
}

}  // namespace pelk
