// The converter's own texts as the console shows them, for building expected
// transcripts: the frame of a step and each step's header.
#pragma once

#include <string>
#include <vector>

namespace pelk::e2e {

// Builds the expected console text from small pieces: lines() ends each text with CRLF,
// step_header() puts the frame above a step's description, and do_this() completes a prompt with
// the answer typed. The header constants are built by calling step_header() during static
// initialization, which reads kCrLf. Inline variables are initialized in the order they are
// defined here, so kCrLf has to stay above the constants that use it.
inline const std::string kCrLf = "\r\n";

// Every element gets its own CRLF, the last one included: {"a", ""} gives "a\r\n\r\n", and an
// empty list gives an empty string.
inline std::string lines(const std::vector<std::string>& texts) {
  std::string s;
  for (const std::string& t : texts) s += t + kCrLf;
  return s;
}

// No CRLF at the end, because the answer is echoed on the same line; do_this() adds the line end
// after it.
inline const std::string kDoThis = "Do you want to do this [y,n]: ";

// do_this("y") gives the prompt, then "y" and CRLF; an empty echo leaves just the prompt and the
// line end.
inline std::string do_this(const std::string& echo) {
  return kDoThis + echo + kCrLf;
}

// The leading CRLF comes before the rule, which is 60 columns wide: "+" and 59 dashes. The
// parentheses in std::string(59, '-') matter, since braces would choose the initializer-list
// constructor and make a string of two characters.
inline std::string step_header(const std::vector<std::string>& description) {
  return kCrLf + "+" + std::string(59, '-') + kCrLf + lines(description);
}

// The space at the end of the first line is part of the text and comes out before the CRLF.
inline const std::string kSystemRecordHeader = step_header({
    "This step will create a basic v12 PELK.SYS that contains ",
    "v11's number of of callers, quote file position, etc.",
});

inline const std::string kCallerRecordsHeader = step_header({
    "Creating v12's CALLER.SYS from v11's USER.BBS.",
});

// The "n" in SYSTEMn.BBS is literal text; nothing replaces it with a number.
inline const std::string kAreasHeader = step_header({
    "Convert v11's SYSTEMn.BBS files into a v12 AREAS.INI",
    "configuration file. You can replace the Pelk Software-supplied",
    "AREAS.INI with this file, but it is suggested that you",
    "preserve the documentation contained in the sample file, in",
    "order to take advantage of extentions and additions to the",
    "software.",
});

// The closing advice is worded and broken differently from that in kAreasHeader, so the two can't
// share one constant.
inline const std::string kEventsHeader = step_header({
    "This step will convert v11's scheduled events (stored",
    "in SCHED.BBS) into a v12 V11EVENTS.INI configuration file.",
    "You can replace the Pelk-Software supplied EVENTS.INI with",
    "V11EVENTS.INI, but it is suggested that you preserve the",
    "documentation contained in the sample file, in order to take",
    "advantage of extentions and additions to the software.",
});

// The first two literals have no comma between them and join into one line ending in "batch file";
// a comma there would put "file" on a line of its own.
inline const std::string kBatchFileHeader = step_header({
    "This step converts the command line switches in your v11 .BAT batch "
    "file",
    "into a v12 configuration file V11PELK.INI, and generates a new .BAT file",
    "called \"PELKV12.BAT\".",
});

// The empty element produces the blank line before "IMPORTANT:".
inline const std::string kModemLineHeader = step_header({
    "This step puts one line of the special modem initialization",
    "file \"PELKMDM.BBS\" into the V11PELK.INI file. Only one",
    "line of the file will be used. This step is optional; most",
    "installations don't even have a \"PELKMDM.BBS\" file.",
    "",
    "IMPORTANT: Pelk's modem handling is radically different than",
    "before; for instance the modem should NOT be in auto-answer. Refer",
    "to the \"Modem Basics\" Appendix in the manual before using this",
    "special initialization.",
});

inline const std::string kNodeNumbersHeader = step_header({
    "This step converts your node number stored in MAIL.SYS, that you",
    "set with the '4' command, into text commands in the configuration",
    "file \"V11PELK.INI\".",
});

// Old names are padded to 12 columns, the length of "NEWUSER1.BBS", so that "becomes" lines up;
// the spaces are part of the expected text.
inline const std::string kTextFilesHeader = step_header({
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
});

}  // namespace pelk::e2e
