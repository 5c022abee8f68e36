#include "console/console.h"
#include "console/step_protocol.h"
#include "steps/copy_table.h"
#include "steps/steps.h"

namespace pelk {

namespace {

// 1 when creating the destination would empty the source, 0 when it would
// not, -1 when the host cannot tell. A destination whose name does not fit
// cannot be created: 0.
int16_t same_as_source(Converter& c, const char* source,
                       const char* destination) {
  char full_name[kFileNameSize];
  if (!name_under_prefix(full_name, c.output_prefix, destination)) return 0;
  return file_same(c.files, source, full_name);
}

// Copies one file byte for byte. Gives 1 to go on with the next entry, 0 to
// stop the step.
int16_t copy_file(Converter& c, const char* source, const char* destination) {
  Platform* p = c.platform;
  if (destination[0] == '\0') destination = source;
  standard_output(p, "Copying %s to %s%s: ", source, c.output_prefix,
                  destination);

  const int16_t from = file_open(c.files, source, kAccessRead);
  if (from == -1) {
    standard_output(p, "original doesn't exist, skipping it\r\n");
    return 1;
  }
  const int16_t same = same_as_source(c, source, destination);
  if (same == 1) {
    file_close(c.files, from);
    standard_output(p, "same file, skipping it\r\n");
    return 1;
  }
  // Unsure whether the destination is the source: creating it could empty
  // the only copy, so it counts as a destination that cannot be created.
  const int16_t to =
      same == 0 ? create_under_prefix(c.files, c.output_prefix, destination)
                : -1;
  if (to == -1) {
    standard_output(p, "can't create the new file?\r\n");
    file_close(c.files, from);
    return 0;
  }

  for (;;) {
    const uint16_t got = file_read(c.files, from, c.copy_buffer, kCopyChunk);
    if (got == 0) break;
    if (file_write(c.files, to, c.copy_buffer, got) != got) {
      standard_output(p, "Disk Full!\r\n");
      file_close(c.files, from);
      file_close(c.files, to);
      return 0;
    }
  }
  file_close(c.files, from);
  if (file_close(c.files, to) != 1) {
    standard_output(p, "Disk Full!\r\n");
    return 0;
  }
  standard_output(p, "complete\r\n");
  return 1;
}

}  // namespace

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

  const bool have_prefix = c.output_prefix[0] != '\0';
  for (const CopyEntry& entry : kCopyTable) {
    if (entry.only_with_prefix && !have_prefix) continue;
    if (copy_file(c, entry.source, entry.destination) == 0) return;
  }
}

}  // namespace pelk
