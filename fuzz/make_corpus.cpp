// make_corpus DESCRIPTION OUTDIR: writes the seed corpora of the fuzz targets
// into OUTDIR/format_fuzz, OUTDIR/file_layer_fuzz and OUTDIR/program_fuzz,
// all made from the installation that DESCRIPTION describes (normally
// examples/sample-installation.txt): its files as images, its formats and
// texts as format arguments, and key scripts that walk the dialogue.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "installation.h"
#include "program_input.h"
#include "step_answers.h"

namespace {

namespace fs = std::filesystem;

void write_seed(const fs::path& dir, int number, const std::string& bytes) {
  fs::create_directories(dir);
  std::ofstream out(dir / ("seed-" + std::to_string(number)), std::ios::binary);
  out << bytes;
}

const std::string* find_file(const pelk::Installation& inst,
                             const std::string& name) {
  for (const auto& [file, bytes] : inst.files)
    if (file == name) return &bytes;
  return nullptr;
}

// ---- format_fuzz: head byte, tagged arguments, then the format ----

struct FormatSeed {
  std::string args;  // encoded
  int count = 0;
  void int16(int16_t v) {
    args += '\x01';
    args += static_cast<char>(v & 0xff);
    args += static_cast<char>((v >> 8) & 0xff);
    ++count;
  }
  void int32(int32_t v) {
    args += '\x02';
    for (int i = 0; i < 4; ++i)
      args += static_cast<char>((v >> (8 * i)) & 0xff);
    ++count;
  }
  void character(char c) {
    args += '\x03';
    args += c;
    ++count;
  }
  void text(const std::string& s) {
    args += '\x04';
    const std::string cut = s.substr(0, 255);
    args += static_cast<char>(cut.size());
    args += cut;
    ++count;
  }
  std::string with(const std::string& format) const {
    return std::string(1, static_cast<char>(count)) + args + format;
  }
};

void format_seeds(const pelk::Installation& inst, const fs::path& dir) {
  int n = 0;
  std::string description = "General chatter, all callers welcome";
  if (const std::string* d = find_file(inst, "MSGS\\GENERAL\\DIR.BBS"))
    description = d->substr(0, d->find('\r'));
  FormatSeed area;
  area.text("MSGS\\GENERAL");
  area.text(description);
  area.int16(7);
  area.int16(0);
  write_seed(dir, n++,
             area.with("MsgArea = %s D=\"%s\" P=%d ; was v11 msg "
                       "area #%d\r\n"));
  FormatSeed event;
  event.text("Mon");
  event.int16(14);
  event.int16(30);
  event.int16(60);
  event.int16(5);
  event.character('X');
  write_seed(dir, n++,
             event.with("%s %2d:%02d %4d Errorlevel %2d  ; old Schedule %c"));
  FormatSeed numbers;
  numbers.int16(-5);
  numbers.int32(1234567);
  numbers.int16(255);
  numbers.int16(35);
  numbers.int32(-2147483647 - 1);
  numbers.character('\0');
  write_seed(dir, n++, numbers.with("%05d|%9,ld|%x|%a|%lo|%3c|%5%|%q"));
  FormatSeed texts;
  texts.text(std::string(250, 'w'));
  texts.text("abcdef");
  texts.text("ab");
  write_seed(dir, n++, texts.with("%s%.3s%-6s|%.0s%"));
  if (const std::string* bat = find_file(inst, "PELK.BAT")) {
    FormatSeed line;
    line.int16(3);
    write_seed(dir, n++,
               line.with(bat->substr(0, 200) + "Modem-type %-3d ;%d%%"));
  }
}

// ---- file_layer_fuzz: set-up, faults, images, operations ----

struct LayerSeed {
  std::string bytes;
  void b(int v) { bytes += static_cast<char>(v & 0xff); }
  void w(int v) {
    b(v);
    b(v >> 8);
  }
  void image(const std::string& data) {
    w(static_cast<int>(data.size()));
    bytes += data;
  }
  // Counts as pick_count reads them.
  void count(int c) {
    if (c < 64) {
      b(c);
    } else if (c < 64 + 2 * 256 && c % 2 == 0) {
      b(0x40);
      b((c - 64) / 2);
    } else {
      b(0xC0);
      w(c);
    }
  }
  void open(int file, int mode) { b(0), b(file), b(mode); }
  void create(int file) { b(1), b(file), b(2); }
  void read(int seen, int c) { b(2), b(seen), count(c); }
  void write(int seen, int c) { b(4), b(seen), count(c), b(0x33); }
  void line(int seen, int size) { b(6), b(seen), b(size); }
  void close(int seen) { b(7), b(seen); }
};

void file_layer_seeds(const pelk::Installation& inst, const fs::path& dir) {
  std::vector<std::string> images;
  for (const char* name : {"USER.BBS", "SYSTEM.BBS", "PELK.BAT", "SYSOP.LOG"})
    if (const std::string* bytes = find_file(inst, name))
      images.push_back(*bytes);
  auto header = [&](LayerSeed& s, int setup, int faults) {
    s.b(setup);
    s.b(faults);
    if (faults & 1) s.w(2000);
    if (faults & 2) {
      s.w(40);
      s.b(100);
    }
    s.b(static_cast<int>(images.size()));
    for (const std::string& image : images) s.image(image);
  };
  int n = 0;

  // Records: the user file read in 180s, caller records written in 222s.
  LayerSeed records;
  header(records, 8, 0);
  records.open(0, 0);
  records.create(10);
  for (int i = 0; i < 6; ++i) {
    records.read(0, 180);
    records.write(1, 222);
  }
  records.close(0);
  records.close(1);
  write_seed(dir, n++, records.bytes);

  // Lines of the batch file, then appending to it.
  LayerSeed lines;
  header(lines, 8, 0);
  lines.open(2, 2);
  for (int i = 0; i < 18; ++i) lines.line(0, 80);
  lines.write(0, 40);
  lines.close(0);
  write_seed(dir, n++, lines.bytes);

  // Big transfers around buffered ones, a raw handle, invalid handles.
  LayerSeed big;
  header(big, 8, 0);
  big.open(1, 0);
  big.create(11);
  big.open(3, 0x12);  // read, raw bit
  big.read(0, 212);
  big.write(1, 100);
  big.write(1, 3708);
  big.read(2, 10240);
  big.write(1, 10240);
  big.read(0, 511);
  big.read(0, 512);
  big.close(0);
  big.read(0, 10);
  big.b(2), big.b(0xE0), big.b(5);  // read on -1
  big.close(0);
  big.close(1);
  big.close(2);
  write_seed(dir, n++, big.bytes);

  // Every slot and raw handle busy, then one more open.
  LayerSeed busy;
  header(busy, 8, 0);
  for (int f = 0; f < 25; ++f) busy.create(4 + f);
  for (int i = 0; i < 25; ++i) busy.write(i, 300);
  write_seed(dir, n++, busy.bytes);

  // The same with a small disk and with a failing call.
  for (int faults : {1, 2, 6}) {
    LayerSeed faulty;
    header(faulty, 8, faults);
    faulty.create(12);
    faulty.open(0, 0);
    for (int i = 0; i < 10; ++i) {
      faulty.read(1, 180);
      faulty.write(0, 222);
    }
    faulty.close(0);
    faulty.close(1);
    write_seed(dir, n++, faulty.bytes);
  }
}

// ---- program_fuzz: key scripts over the whole installation ----

void program_seeds(const pelk::Installation& inst, const fs::path& dir) {
  pelk::fuzz::ProgramInput base;
  base.directories = inst.directories;
  base.files = inst.files;
  const std::string yes_steps = pelk::every_step_answers("PELK\r");
  const std::vector<std::string> scripts = {
      "\r" + yes_steps,
      "V12\ry\r" + yes_steps,
      "\r" + pelk::step_answers({}),
      ".\r" + yes_steps,
      "X:\r" + yes_steps,
      "\\\r" + yes_steps,
      "NOPE\rn\rV12\ry\ry\rn\ry\rn\ry\rpelk\ry\rn\ry\r",
      "\ry\ry\ry\ry\ry\rmissing\rPELKV12\r\ry\ry\ry\r",
      "\ry\ry\ry\r",
  };
  int n = 0;
  for (const std::string& keys : scripts) {
    pelk::fuzz::ProgramInput input = base;
    input.keys = keys;
    write_seed(dir, n++, pelk::fuzz::encode_program_input(input));
  }
  // An option character, and a V11PELK.INI that is already there.
  pelk::fuzz::ProgramInput option = base;
  option.keys = "V12\ry\r" + yes_steps;
  option.option_char = '/';
  write_seed(dir, n++, pelk::fuzz::encode_program_input(option));
  pelk::fuzz::ProgramInput existing = base;
  existing.keys = "\r" + pelk::step_answers({pelk::convert_system_record,
                                             pelk::convert_modem_line,
                                             pelk::convert_node_numbers});
  existing.files.emplace_back("V11PELK.INI", "old line\r\n\x1A");
  write_seed(dir, n++, pelk::fuzz::encode_program_input(existing));
  // A caller file that cannot be created: the full-disk stop.
  pelk::fuzz::ProgramInput no_caller = base;
  no_caller.keys = "\r" + yes_steps;
  no_caller.directories.push_back("CALLER.SYS");
  write_seed(dir, n++, pelk::fuzz::encode_program_input(no_caller));
  // A batch file that is also an output.
  pelk::fuzz::ProgramInput onto_itself = base;
  onto_itself.keys =
      "\r" + pelk::step_answers({pelk::convert_batch_file}, "pelkv12\rpelk\r");
  onto_itself.files.emplace_back("PELKV12.BAT", "pelk_e 3/j\r\n");
  write_seed(dir, n++, pelk::fuzz::encode_program_input(onto_itself));
  // Stack-size requests on the command line, and words it refuses.
  for (const char* command : {"=4096", "=64k", "  =0 x", "=4096 x", "V12"}) {
    pelk::fuzz::ProgramInput with_command = base;
    with_command.keys = "\r" + yes_steps;
    with_command.command_line = command;
    write_seed(dir, n++, pelk::fuzz::encode_program_input(with_command));
  }
  // A disk that fills up at several points of the run.
  for (long room :
       {0L, 3000L, 3800L, 4200L, 4700L, 4900L, 5400L, 5800L, 6200L, 7000L}) {
    pelk::fuzz::ProgramInput small_disk = base;
    small_disk.keys = "V12\ry\r" + yes_steps;
    small_disk.room = room;
    write_seed(dir, n++, pelk::fuzz::encode_program_input(small_disk));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_corpus DESCRIPTION OUTDIR\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "make_corpus: cannot read %s\n", argv[1]);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  pelk::Installation inst;
  std::string error;
  if (pelk::parse_installation(text.str(), inst, error) != 0) {
    std::fprintf(stderr, "make_corpus: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  const fs::path out = argv[2];
  format_seeds(inst, out / "format_fuzz");
  file_layer_seeds(inst, out / "file_layer_fuzz");
  program_seeds(inst, out / "program_fuzz");
  return 0;
}
