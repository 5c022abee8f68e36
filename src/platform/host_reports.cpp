#include "platform/host_reports.h"

#include <cstring>

#include "base/ascii.h"

namespace pelk::reports {

namespace {

ReportMemory& memory_of(Platform* self) {
  return reinterpret_cast<HostInstance*>(self)->memory;
}

char* line_at(ReportMemory& m, uint16_t index) {
  return m.lines + static_cast<size_t>(index) * m.line_size;
}

void add(ReportMemory& m, char* line, size_t& used, const char* text,
         bool upper) {
  for (; *text != '\0' && used + 1 < m.line_size; ++text) {
    char c = *text;
    if (upper) c = to_upper(c);
    line[used++] = c;
  }
  line[used] = '\0';
}

bool printed_before(ReportMemory& m, const char* line) {
  for (uint16_t i = 0; i < m.lines_said; ++i)
    if (std::strcmp(line_at(m, i), line) == 0) return true;
  return false;
}

int16_t* entry_of(ReportMemory& m, int16_t handle) {
  for (uint16_t i = 0; i < m.names_kept; ++i)
    if (m.handles[i] == handle + 1) return &m.handles[i];
  return nullptr;
}

}  // namespace

void report(Platform* self, const char* before, const char* name,
            const char* after) {
  ReportMemory& m = memory_of(self);
  char* line = line_at(m, m.lines_kept);  // the one to build in
  size_t used = 0;
  line[0] = '\0';
  add(m, line, used, "Pelk: ", false);
  add(m, line, used, before, false);
  add(m, line, used, name, true);
  add(m, line, used, after, false);
  // Room for the line end is kept even when the texts were cut.
  if (used > m.line_size - 3u) used = m.line_size - 3u;
  line[used] = '\0';
  if (printed_before(m, line)) return;
  m.said_any = true;
  // Past the memory's end, lines are printed every time: better twice than
  // not at all.
  if (m.lines_said < m.lines_kept)
    std::strcpy(line_at(m, m.lines_said++), line);
  std::strcpy(line + used, "\r\n");
  self->error_out(self, line);
}

void remember_name(Platform* self, int16_t handle, const char* name) {
  ReportMemory& m = memory_of(self);
  if (handle < 0) return;
  int16_t* entry = entry_of(m, handle);
  if (entry == nullptr) entry = entry_of(m, -1);
  if (entry == nullptr) return;  // the reports then go without the name
  *entry = static_cast<int16_t>(handle + 1);
  char* text = m.names + (entry - m.handles) * m.name_size;
  std::strncpy(text, name, m.name_size - 1u);
  text[m.name_size - 1u] = '\0';
}

void forget_name(Platform* self, int16_t handle) {
  if (handle < 0) return;
  if (int16_t* entry = entry_of(memory_of(self), handle)) *entry = 0;
}

const char* name_of(Platform* self, int16_t handle) {
  ReportMemory& m = memory_of(self);
  const int16_t* entry = handle < 0 ? nullptr : entry_of(m, handle);
  return entry != nullptr ? m.names + (entry - m.handles) * m.name_size
                          : nullptr;
}

int16_t handle_named(Platform* self, const char* name) {
  ReportMemory& m = memory_of(self);
  for (uint16_t i = 0; i < m.names_kept; ++i)
    if (m.handles[i] != 0 && std::strcmp(m.names + i * m.name_size, name) == 0)
      return static_cast<int16_t>(m.handles[i] - 1);
  return -1;
}

void report_directory_held(Platform* self, const char* output_prefix) {
  const char* const kWait = "; wait until it has finished";
  if (output_prefix[0] == '\0')
    report(self, "another converter is writing to the current directory", "",
           kWait);
  else
    report(self, "another converter is writing to ", output_prefix, kWait);
}

int exit_code(Platform* self, int code) {
  // The program's codes (support/exit_codes.h, a floor above): done 0,
  // incomplete 3.
  return code == 0 && memory_of(self).said_any ? 3 : code;
}

}  // namespace pelk::reports
