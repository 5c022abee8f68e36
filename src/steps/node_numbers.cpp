/*
 * Turns the numbers in a fixed-size binary record into text lines of the configuration file. The
 * operator is asked first, then the whole record is read and its file closed, and only a complete
 * record leads to any output. Each number passes through number_at, and append_to_pelk_ini does
 * the writing.
 */
#include "console/console.h"
#include "console/step_protocol.h"
#include "steps/pelk_ini.h"
#include "steps/record_layouts.h"
#include "steps/steps.h"
#include "support/bytes.h"

namespace pelk {

namespace {

// Negative stored values become 0, so bytes FF FF, which read as -1, are written as 0.
int16_t number_at(const uint8_t* record, uint16_t offset) {
  const int16_t number = get_le16s(record + offset);
  return number < 0 ? static_cast<int16_t>(0) : number;
}

}  // namespace

void convert_node_numbers(Converter& c) {
  static const char* const kHeader[] = {
      "This step converts your node number stored in MAIL.SYS, that you",
      "set with the '4' command, into text commands in the configuration",
      "file \"V11PELK.INI\".",
  };
  print_step_header(c.platform, kHeader);
  if (!ask_do_this(c.platform)) return;

  uint8_t record[kNodeRecordSize];
  uint16_t got = 0;
  const int16_t mail = file_open(c.files, "mail.sys", kAccessRead);
  if (mail != -1) {
    got = file_read(c.files, mail, record, kNodeRecordSize);
    file_close(c.files, mail);
  }
  // Since got starts at 0, this one test catches both a file that did not open and a short read.
  if (got < kNodeRecordSize) {
    standard_output(c.platform, "\"MAIL.SYS\" is missing or damaged\r\n\r\n");
    return;
  }

  const int16_t node = number_at(record, kNodeNodeOfs);
  const int16_t alt_node = number_at(record, kNodeAltNodeOfs);
  const IniLine lines[] = {
      {"node %d              ;your node number\r\n", Arg(node)},
      {"net %d               ;your net number\r\n",
       Arg(number_at(record, kNodeNetOfs))},
      {"alt_node %d          ;your alternate node number\r\n", Arg(alt_node)},
      {"alt_net %d           ;your alternate net number\r\n",
       Arg(number_at(record, kNodeAltNetOfs))},
  };
  // The alternate lines only for an alternate node of its own.
  constexpr uint16_t kMainLines = 2;
  // The count cuts the array from its end, so the main lines must stay first: node 5 with
  // alternate 5 writes two lines, with alternate 7 all four.
  append_to_pelk_ini(c, lines, alt_node != node ? uint16_t{4} : kMainLines);
  print_closing_lines(c.platform);
}

}  // namespace pelk
