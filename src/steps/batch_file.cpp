#include <cstring>

#include "base/ascii.h"
#include "console/console.h"
#include "console/step_protocol.h"
#include "steps/checked_output.h"
#include "steps/pelk_ini.h"
#include "steps/program_line.h"
#include "steps/steps.h"
#include "steps/write_report.h"

namespace pelk {

namespace {

// The editor takes 80 characters; the extension rule may add four.
constexpr uint16_t kBatchNameSize = kLineMax + 4 + 1;

// Everything from the first full stop on (or from the end) becomes ".bat",
// then the whole name goes to upper case.
void apply_extension_rule(char* name) {
  uint16_t at = 0;
  while (name[at] != '\0' && name[at] != '.') ++at;
  for (const char* ext = ".bat"; *ext; ++ext) name[at++] = *ext;
  name[at] = '\0';
  for (at = 0; name[at] != '\0'; ++at) name[at] = to_upper(name[at]);
}

// Creating the outputs would empty the batch file before it is read.
// An output whose name does not fit is never created, so it empties nothing.
bool is_an_output(Converter& c, const char* name) {
  char output[kFileNameSize];
  // When the host cannot tell (-1), refusing is the side that loses nothing.
  if (name_under_prefix(output, c.output_prefix, "pelkv12.bat") &&
      file_same(c.files, name, output) != 0)
    return true;
  return name_under_prefix(output, c.output_prefix, kPelkIniName) &&
         file_same(c.files, name, output) != 0;
}

// Asks until the answer is empty (gives -1) or names a batch file that opens
// and is not one of the outputs (gives its handle).
int16_t ask_batch_file(Converter& c, char* name) {
  for (;;) {
    standard_output(c.platform, "Enter the name of your batch file: ");
    edit_line(c.platform, name);
    direct_text(c.platform, "\r\n");
    if (name[0] == '\0') {
      direct_output(c.platform,
                    "No Batch File specified, skipping this step\r\n");
      return -1;
    }
    apply_extension_rule(name);
    const int16_t handle = file_open(c.files, name, kAccessRead);
    if (handle == -1) {
      standard_output(c.platform, "Can't find your batch file \"%s\"\r\n",
                      name);
    } else if (is_an_output(c, name)) {
      file_close(c.files, handle);
      standard_output(c.platform, "Can't convert \"%s\" onto itself\r\n", name);
    } else {
      return handle;
    }
  }
}

// Text and CR LF in one write, so that a line ends within the write that
// carries its last characters.
void put_bat_line(CheckedOutput& out, const char* text) {
  char line[kCommandLineSize + 2];
  uint16_t length = 0;
  for (; text[length] != '\0' && length < kCommandLineMax; ++length)
    line[length] = text[length];
  line[length++] = '\r';
  line[length++] = '\n';
  put_bytes(out, line, length);
}

// A piece of the most the line reader delivers is followed by the rest of its
// line; a shorter one, also one that a NUL cut short, ends it.
bool is_full_piece(const char* piece) {
  return strlen(piece) == kBatchLineMax;
}

// Gives 0 at the end of the file.
int16_t next_piece(Converter& c, int16_t batch, char* piece) {
  return read_line(c.files, batch, piece, kReadLineSize);
}

// Copied as it comes, one write per piece, so that a line of any length stays
// one line of PELKV12.BAT.
void copy_line(Converter& c, int16_t batch, char* piece, CheckedOutput& bat) {
  while (is_full_piece(piece)) {
    put_bytes(bat, piece, kBatchLineMax);
    if (next_piece(c, batch, piece) == 0) {
      put_bytes(bat, "\r\n", 2);
      return;
    }
  }
  put_bat_line(bat, piece);
}

// The whole line is read; its first kProgramLineMax characters are converted.
void convert_line(Converter& c, int16_t batch, char* piece,
                  uint16_t& number_in_force, CheckedOutput& bat,
                  CheckedOutput& ini) {
  char line[kProgramLineMax + 1];
  uint16_t length = 0;
  for (;;) {
    for (uint16_t i = 0; piece[i] != '\0' && length < kProgramLineMax; ++i)
      line[length++] = piece[i];
    if (!is_full_piece(piece) || next_piece(c, batch, piece) == 0) break;
  }
  line[length] = '\0';

  ConvertedLine converted;
  convert_program_line(line, number_in_force, converted);
  for (uint16_t i = 0; i < converted.setting_count; ++i) {
    const Setting& s = converted.settings[i];
    put_format(ini, setting_format(s.switch_char), s.value);
  }
  put_bat_line(bat, converted.command);
}

void convert_lines(Converter& c, int16_t batch, CheckedOutput& bat,
                   CheckedOutput& ini) {
  uint16_t number_in_force = 0;
  char piece[kReadLineSize];
  while (next_piece(c, batch, piece) != 0) {
    if (is_program_line(c.platform, piece))
      convert_line(c, batch, piece, number_in_force, bat, ini);
    else
      copy_line(c, batch, piece, bat);
  }
}

}  // namespace

void convert_batch_file(Converter& c) {
  static const char* const kHeader[] = {
      "This step converts the command line switches in your v11 .BAT batch "
      "file",
      "into a v12 configuration file V11PELK.INI, and generates a new .BAT "
      "file",
      "called \"PELKV12.BAT\".",
  };
  print_step_header(c.platform, kHeader);
  if (!ask_do_this(c.platform)) return;

  char name[kBatchNameSize] = "";
  const int16_t batch = ask_batch_file(c, name);
  if (batch == -1) return;

  CheckedOutput bat = checked_output(
      c.files, create_under_prefix(c.files, c.output_prefix, "pelkv12.bat"));
  CheckedOutput ini = checked_output(
      c.files, create_under_prefix(c.files, c.output_prefix, kPelkIniName));
  convert_lines(c, batch, bat, ini);

  file_close(c.files, batch);
  const bool bat_written = close_checked(bat);
  const bool ini_written = close_checked(ini);
  if (!bat_written) report_cant_write(c, "PELKV12.BAT");
  if (!ini_written) report_cant_write(c, kPelkIniReportName);
  print_closing_lines(c.platform);
}

}  // namespace pelk
