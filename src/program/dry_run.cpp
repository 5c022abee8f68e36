// The dry run: the whole dialogue and every step on the preview platform,
// which writes nothing, then the report of what a run would have written.
#include "console/console.h"
#include "program/program.h"
#include "support/exit_codes.h"

#if !defined(PELK_DOS)
#include "platform/preview.h"
#include "steps/pelk_ini.h"
#endif

namespace pelk {

#if defined(PELK_DOS)

// The preview does not fit the DOS program's 64 KB segment with room to
// spare; a conversion instead of the asked-for dry run would write.
int start_dry_run(Converter& c) {
  c.platform->error_out(c.platform,
                        "Pelk: --dry-run is not in the DOS build, which has "
                        "no room for it\r\n");
  return kExitUsage;
}

#else

namespace {

// Steps 6 and 7 read V11PELK.INI to its end before they append to it.
const char* const kReadBack[] = {kPelkIniName};

Preview preview;
Converter* previewed = nullptr;

// Decimal, since free space can be beyond what the formatter's 32 bits hold.
void put_count(Platform* p, uint64_t value) {
  char digits[21];
  uint16_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  char text[22];
  for (uint16_t i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
  text[n] = '\0';
  standard_text(p, text);
}

void put_upper(Platform* p, const char* text) {
  for (; *text != '\0'; ++text) {
    const char c = *text;
    p->console_out(p, static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 32 : c),
                   true);
  }
}

// Printed on the host, behind whatever the run printed.
void report_dry_run(Preview& shown, int) {
  Platform* p = shown.parent;
  standard_text(p,
                "Dry run: nothing was written. A run with the same answers "
                "would:\r\n");
  uint64_t added = 0;
  for (uint16_t i = 0; i < shown.item_count; ++i) {
    const PreviewItem& item = shown.items[i];
    if (item.directory) {
      standard_text(p, "  make directory ");
      standard_text(p, item.name);
      standard_text(p, "\r\n");
      continue;
    }
    // Names as the host's reports give them: what DOS would store.
    standard_text(p, "  write ");
    put_upper(p, item.name);
    standard_text(p, " (");
    put_count(p, item.size);
    if (item.replaced < 0) {
      standard_text(p, " bytes, new)\r\n");
      added += item.size;
      continue;
    }
    standard_text(p, " bytes, replacing ");
    put_count(p, static_cast<uint64_t>(item.replaced));
    standard_text(p, " bytes)\r\n");
    if (item.size > item.replaced)
      added += item.size - static_cast<uint64_t>(item.replaced);
  }
  if (shown.item_count == 0) standard_text(p, "  write nothing\r\n");

  const char* directory = previewed != nullptr ? previewed->output_prefix : "";
  const int64_t free = shown.base.free_space(&shown.base, directory);
  standard_text(p, "It would add ");
  put_count(p, added);
  standard_text(p, " bytes to the file system that holds ");
  if (directory[0] == '\0')
    standard_text(p, "the current directory");
  else
    put_upper(p, directory);
  if (free < 0) {
    standard_text(p, ", whose free space is not known.\r\n");
    return;
  }
  standard_text(p, ", which has ");
  put_count(p, static_cast<uint64_t>(free));
  standard_text(p, " bytes free.\r\n");
  if (added > static_cast<uint64_t>(free))
    standard_text(p,
                  "They would not fit: the run would find the disk full "
                  "(DISK FULL!!!, Disk Full!\r\nor Can't write) before "
                  "it is done.\r\n");
}

}  // namespace

int start_dry_run(Converter& c) {
  preview_init(preview, c.platform, kReadBack,
               sizeof kReadBack / sizeof kReadBack[0], report_dry_run);
  previewed = &c;
  c.platform = &preview.base;
  return 0;
}

#endif

}  // namespace pelk
