// A v11 installation written as readable text, and the writer that turns
// such a description into the files themselves. The shipped sample
// (examples/sample-installation.txt) and every test fixture are made this
// way, so no one edits record bytes by hand.
//
// Description format
// ------------------
// One statement per line. Blank lines and lines whose first non-blank
// character is '#' are ignored; indentation is free. A statement is a keyword,
// blanks, then its arguments.
//
// File names are relative to the output directory and are written with the
// spelling given (a backslash is taken as '/'); missing parent directories
// are made. Every statement that names a file adds to that file, so a file
// may be built from several statements; files are written in the order they
// are first named.
//
// Values
//   NUMBER  decimal or 0x hexadecimal, with an optional minus sign:
//           -2, 65535, 0x1A.
//   TEXT    the rest of the line, trailing blanks dropped; or, when it begins
//           with a double quote, a quoted text with the escapes \\ \" \r \n
//           \t \0 and \xHH (exactly two hex digits), for blanks at either
//           end, control bytes and bytes from 128 up.
//
// Top-level statements
//   directory NAME            makes the directory and its parents
//   text NAME [crlf|lf|cr|none]
//                             a text block (below) up to "end"; its lines end
//                             in CR LF unless another line end is named
//   area NAME                 a record block (below) up to "end" that appends
//   user NAME                 one record: area 212 bytes (SYSTEM.BBS,
//   event NAME                SYSTEMn.BBS), user 180 bytes (USER.BBS), event
//   node NAME                 34 bytes (SCHED.BBS), node 174 bytes (MAIL.SYS)
//   length NAME NUMBER        cuts the file to that many bytes, or pads it
//                             with zero bytes
//   append NAME TEXT          appends the bytes of the text, no line end
//
// Text block lines
//   |anything                 one line: everything after the bar exactly as
//                             written (blanks kept), then the line end
//   line TEXT                 one line given as a value, then the line end
//   bytes TEXT                the bytes alone, no line end: an end-of-file
//                             mark "\x1A", or a last line without line end
//   end                       closes the block; a block with no lines makes
//                             an empty file
//
// Record block lines: FIELD VALUE for the fields below, then "end". A record
// starts as zero bytes and the lines are applied in order. A text field takes
// its text and a terminating zero; a text exactly as wide as its field fills
// it with no terminator; a longer one is an error. Raw overrides for odd
// cases, at any offset inside the record:
//   byte OFFSET NUMBER   word OFFSET NUMBER (16 bits, little-endian)
//   dword OFFSET NUMBER (32 bits)   bytes OFFSET TEXT
//
//   area   callers NUMBER (32 bits, split into its two halves),
//          callers-low (offset 0), privilege (2), message-path (4, 120 bytes),
//          upload-path (124, 40 bytes), download-path (164, 40 bytes),
//          flags (204), callers-high (206), quote-position (208, 32 bits)
//   user   name (0, 36 bytes), second-text (36, 36 bytes),
//          pair I FIRST SECOND (pair I, 0 to 9, at 72 + 4I),
//          third-text (112, 16 bytes), word-128, setting-code (130),
//          word-134, word-136, word-138, privilege (140),
//          fourth-text (142, 20 bytes), word-162, word-166, word-168,
//          word-170, word-172, byte-174, byte-175, word-176, word-178
//   event  day (6; 0 to 7, or Sun Mon Tue Wed Thu Fri Sat All), hour (8),
//          minute (10), length (14), state (16), errorlevel (20),
//          tag (22; one character)
//   node   node (0), net (168), alt-node (170), alt-net (172)
//
// Word fields take -32768 to 65535, byte fields -128 to 255, 32-bit fields
// any value that fits in 32 bits, signed or not.
//
// Example
//   directory MSGS\GENERAL
//   area SYSTEM.BBS
//     callers 181072
//     message-path "MSGS\\GENERAL\\"
//   end
//   text MSGS\GENERAL\DIR.BBS
//     |General discussion
//     bytes "\x1A"
//   end
//   length SYSTEM.BBS 100
// (unquoted, the message path reads MSGS\GENERAL\ and nothing after it).
// examples/sample-installation.txt describes a whole installation.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace pelk {

struct Installation {
  std::vector<std::string> directories;                    // as named
  std::vector<std::pair<std::string, std::string>> files;  // name, bytes
};

// Reads a description. Gives 0, or 1 with "line N: what is wrong" in error.
int parse_installation(const std::string& description, Installation& out,
                       std::string& error);

// Writes the directories and files under outdir (made when missing). Gives 0,
// or 1 with the failing name in error.
int write_installation(const Installation& installation,
                       const std::string& outdir, std::string& error);

// Both of the above.
int make_installation(const std::string& description, const std::string& outdir,
                      std::string& error);

}  // namespace pelk
