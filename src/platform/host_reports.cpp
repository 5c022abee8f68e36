#include "platform/host_reports.h"

#include <cstring>

#include "base/ascii.h"

namespace pelk::reports {

namespace {

#if defined(PELK_DOS)
// A .COM program holds code, data and stack in one 64 KB segment: fewer
// lines are remembered, and names as long as DOS's own paths.
constexpr size_t kLineSize = 176;
constexpr int kLinesKept = 8;
constexpr size_t kNameSize = 96;
constexpr int kNamesKept = 24;  // the file layer's slots and raws
#else
constexpr size_t kLineSize = 256;
constexpr int kLinesKept = 32;
constexpr size_t kNameSize = 128;
constexpr int kNamesKept = 32;  // more than the file layer's slots and raws
#endif

char printed[kLinesKept][kLineSize];
int printed_count = 0;

struct NamedHandle {
  int16_t handle;  // -1 when the entry is free
  char name[kNameSize];
};
NamedHandle named[kNamesKept];
bool named_ready = false;

void add(char* line, size_t& used, const char* text, bool upper) {
  for (; *text != '\0' && used + 1 < kLineSize; ++text) {
    char c = *text;
    if (upper) c = to_upper(c);
    line[used++] = c;
  }
  line[used] = '\0';
}

bool printed_before(const char* line) {
  for (int i = 0; i < printed_count; ++i)
    if (std::strcmp(printed[i], line) == 0) return true;
  return false;
}

NamedHandle* entry_of(int16_t handle) {
  if (!named_ready) {
    for (NamedHandle& entry : named) entry.handle = -1;
    named_ready = true;
  }
  for (NamedHandle& entry : named)
    if (entry.handle == handle) return &entry;
  return nullptr;
}

}  // namespace

void report(Platform* platform, const char* before, const char* name,
            const char* after) {
  char line[kLineSize];
  size_t used = 0;
  line[0] = '\0';
  add(line, used, "Pelk: ", false);
  add(line, used, before, false);
  add(line, used, name, true);
  add(line, used, after, false);
  // Room for the line end is kept even when the texts were cut.
  if (used > kLineSize - 3) used = kLineSize - 3;
  line[used] = '\0';
  if (printed_before(line)) return;
  // Past the memory's end, lines are printed every time: better twice than
  // not at all.
  if (printed_count < kLinesKept) std::strcpy(printed[printed_count++], line);
  std::strcpy(line + used, "\r\n");
  platform->error_out(platform, line);
}

void remember_name(int16_t handle, const char* name) {
  NamedHandle* entry = entry_of(handle);
  if (entry == nullptr) entry = entry_of(-1);
  if (entry == nullptr) return;  // the reports then go without the name
  entry->handle = handle;
  std::strncpy(entry->name, name, kNameSize - 1);
  entry->name[kNameSize - 1] = '\0';
}

void forget_name(int16_t handle) {
  if (handle < 0) return;
  if (NamedHandle* entry = entry_of(handle)) entry->handle = -1;
}

const char* name_of(int16_t handle) {
  const NamedHandle* entry = handle < 0 ? nullptr : entry_of(handle);
  return entry != nullptr ? entry->name : nullptr;
}

void report_directory_held(Platform* platform, const char* output_prefix) {
  const char* const kWait = "; wait until it has finished";
  if (output_prefix[0] == '\0')
    report(platform, "another converter is writing to the current directory",
           "", kWait);
  else
    report(platform, "another converter is writing to ", output_prefix, kWait);
}

}  // namespace pelk::reports
