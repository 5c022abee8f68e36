// The text files whose names changed from v11 to v12, in the order they are
// copied, and the unchanged ones duplicated into another output directory.
#pragma once

#include <cstdint>

namespace pelk {

struct CopyEntry {
  const char* source;
  const char* destination;  // "" for the source's own name
  bool only_with_prefix;    // a duplicate, made only into another directory
};

inline constexpr CopyEntry kCopyTable[] = {
    {"newuser1.bbs", "newclr1.bbs", false},
    {"newuser2.bbs", "newclr2.bbs", false},
    {"qnewuser.bbs", "newclr.qst", false},
    {"anewuser.bbs", "newclr.ans", false},
    {"bulletin.bbs", "bulletin.1", false},
    {"question.bbs", "mainsect.qst", false},
    {"answers.bbs", "mainsect.ans", false},
    {"c.hlp", "change.hlp", false},
    {"yell.bbs", "page.bbs", false},
    {"welcome1.bbs", "", true},
    {"welcome2.bbs", "", true},
    {"nopwd.bbs", "", true},
    {"dnldl.bbs", "", true},
    {"quotes.bbs", "", true},
    {"mailer.log", "pelknet.log", false},
    {"sysop.log", "pelk.log", false},
};

inline constexpr uint16_t kCopyTableSize =
    sizeof kCopyTable / sizeof kCopyTable[0];

}  // namespace pelk
