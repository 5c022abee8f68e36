#include "contract/host_contract.h"

#include <cstring>

namespace pelk::contract {

namespace {

// One write larger than any buffer of the file layer, read back in pieces.
// The DOS program holds its code, data and stack in 64 KB.
#if defined(PELK_DOS)
constexpr uint16_t kBigTransfer = 12000;
#else
constexpr uint16_t kBigTransfer = 60000;
#endif
uint8_t big[kBigTransfer];

// Appends text to a terminated buffer of size bytes, cutting it to fit.
void append(char* buffer, size_t size, const char* text) {
  size_t used = std::strlen(buffer);
  while (*text != '\0' && used + 1 < size) buffer[used++] = *text++;
  buffer[used] = '\0';
}

void append_number(char* buffer, size_t size, int32_t value) {
  char digits[12];
  size_t count = 0;
  uint32_t rest = value < 0 ? 0u - static_cast<uint32_t>(value)
                            : static_cast<uint32_t>(value);
  do {
    digits[count++] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  if (value < 0) digits[count++] = '-';
  char text[13];
  for (size_t i = 0; i < count; ++i) text[i] = digits[count - 1 - i];
  text[count] = '\0';
  append(buffer, size, text);
}

// A check's view of its host.
struct Run {
  Host& host;
  Reporter& reporter;
  Platform* p;
};

bool expect(Run& run, bool ok, const char* what) {
  run.reporter.result(&run.reporter, ok, what, "");
  return ok;
}

bool expect_number(Run& run, int32_t got, int32_t wanted, const char* what) {
  char detail[40] = "";
  if (got != wanted) {
    append(detail, sizeof detail, "gave ");
    append_number(detail, sizeof detail, got);
    append(detail, sizeof detail, ", not ");
    append_number(detail, sizeof detail, wanted);
  }
  run.reporter.result(&run.reporter, got == wanted, what, detail);
  return got == wanted;
}

// A text in brackets, with CR and LF shown as \r and \n, for a detail.
void show_text(char* detail, size_t size, const char* text) {
  append(detail, size, "[");
  for (; *text != '\0'; ++text) {
    const char one[2] = {*text, '\0'};
    append(detail, size, *text == '\r' ? "\\r" : *text == '\n' ? "\\n" : one);
  }
  append(detail, size, "]");
}

// The text equals wanted, or, with prefix_only, begins with it and ends with
// one line end (a host's reason follows the prefix in its own words).
bool expect_text(Run& run, const char* got, const char* wanted,
                 const char* what, bool prefix_only = false) {
  const size_t length = std::strlen(wanted);
  const size_t got_length = std::strlen(got);
  bool ok;
  if (prefix_only) {
    ok = got_length > length + 2 && std::memcmp(got, wanted, length) == 0 &&
         std::strcmp(got + got_length - 2, "\r\n") == 0 &&
         std::memchr(got, '\n', got_length - 1) == nullptr;
  } else {
    ok = std::strcmp(got, wanted) == 0;
  }
  char detail[200] = "";
  if (!ok) {
    append(detail, sizeof detail, "got ");
    show_text(detail, sizeof detail, got);
    append(detail, sizeof detail,
           prefix_only ? ", wanted one line from " : ", wanted ");
    show_text(detail, sizeof detail, wanted);
  }
  run.reporter.result(&run.reporter, ok, what, detail);
  return ok;
}

// The directory bit is what tells a directory; a host may set others beside
// it (DOS's archive bit).
bool expect_directory(Run& run, const char* name, const char* what) {
  const int16_t bits = run.p->attributes(run.p, name);
  char detail[40] = "";
  const bool ok = bits >= 0 && (bits & kAttributeDirectory) != 0;
  if (!ok) {
    append(detail, sizeof detail, "gave ");
    append_number(detail, sizeof detail, bits);
  }
  run.reporter.result(&run.reporter, ok, what, detail);
  return ok;
}

void skip(Run& run, const char* why) {
  run.reporter.skip(&run.reporter, why);
}

void errors_begin(Run& run) {
  run.host.errors_begin(&run.host);
}

const char* errors_end(Run& run) {
  return run.host.errors_end(&run.host);
}

// Makes a file with the bytes through the platform itself.
bool put(Run& run, const char* name, const char* bytes) {
  const int16_t handle = run.p->create(run.p, name);
  const uint16_t count = static_cast<uint16_t>(std::strlen(bytes));
  const bool ok = handle >= 0 &&
                  run.p->write(run.p, handle, bytes, count) == count &&
                  run.p->close(run.p, handle) == 1;
  return expect(run, ok, "set-up: a file made through create and write");
}

bool make_directory(Run& run, const char* name) {
  return expect_number(run, run.p->make_directory(run.p, name), 0,
                       "set-up: make_directory");
}

// The first bytes of the named file, as read through the platform; "<none>"
// when it does not open.
const char* bytes_of(Run& run, const char* name, char (&buffer)[32]) {
  const int16_t handle = run.p->open(run.p, name, kAccessRead);
  if (handle < 0) return "<none>";
  const uint16_t got = run.p->read(run.p, handle, buffer, sizeof buffer - 1);
  buffer[got] = '\0';
  run.p->close(run.p, handle);
  return buffer;
}

// A report line "Pelk: " name why CR LF.
void line_of(char (&line)[128], const char* name, const char* why) {
  line[0] = '\0';
  append(line, sizeof line, "Pelk: ");
  append(line, sizeof line, name);
  append(line, sizeof line, why);
  append(line, sizeof line, "\r\n");
}

const char kNotRegular[] = " is not a regular file";
const char kLinked[] = " is a link to another file; it was not overwritten";

// ---- The checks ----

// create makes a file opened for reading and writing, or empties one; the
// pointer moves by every transfer and to any offset below 2 GiB, past the
// end too; a read gives fewer bytes only at the end; close keeps the bytes.
void create_write_seek_read(Host& host, Reporter& reporter) {
  Run run = {host, reporter, host.platform};
  Platform* p = run.p;
  if (!make_directory(run, "XFER")) return;
  int16_t h = p->create(p, "xfer\\new.dat");
  if (!expect(run, h >= 0, "create gives a handle")) return;
  expect(run, h >= host.first_handle, "the handle is numbered as the host's");
  expect_number(run, p->write(p, h, "hello", 5), 5, "write 5 bytes");
  expect_number(run, p->seek(p, h, 1), 1, "seek to 1");
  char bytes[16];
  expect(run, p->read(p, h, bytes, 3) == 3 && std::memcmp(bytes, "ell", 3) == 0,
         "read 3 bytes after the seek");
  expect_number(run, p->read(p, h, bytes, 16), 1, "read short at the end");
  expect_number(run, p->read(p, h, bytes, 16), 0, "read nothing at the end");
  expect_number(run, p->seek(p, h, 100000), 100000, "seek past the end");
  expect_number(run, p->read(p, h, bytes, 1), 0, "read past the end");

  // Beyond the file layer's 31 bits the pointer stays where it was, and the
  // refusal is said once with the name and the host's reason.
  expect_number(run, p->seek(p, h, 2), 2, "seek to 2");
  errors_begin(run);
  const int32_t far = p->seek(p, h, 0x80000000u);
  const int32_t farther = p->seek(p, h, 0xFFFFFFFFu);
  const char* said = errors_end(run);
  expect_number(run, far, -1, "seek to 2 GiB refused");
  expect_number(run, farther, -1, "seek to 4 GiB - 1 refused");
  expect_text(run, said, "Pelk: XFER\\NEW.DAT could not be positioned: ",
              "the refused seek said once, with the name in upper case", true);
  expect(run, p->read(p, h, bytes, 1) == 1 && bytes[0] == 'l',
         "the pointer stays after a refused seek");
  expect_number(run, p->close(p, h), 1, "close");
  expect_number(run, p->close(p, h), 0, "close of a closed handle");

  char buffer[32];
  expect_text(run, bytes_of(run, "XFER\\NEW.DAT", buffer), "hello",
              "the bytes are there after close");
  h = p->create(p, "Xfer\\New.Dat");
  expect(run, h >= 0, "create over an existing file, by another spelling");
  expect_number(run, p->read(p, h, bytes, 16), 0, "the file is emptied");
  expect_number(run, p->write(p, h, "ab", 2), 2, "write to the created file");
  expect_number(run, p->close(p, h), 1, "close it");
  expect_text(run, bytes_of(run, "xfer\\new.dat", buffer), "ab",
              "the new bytes alone are there");

  // One transfer larger than a buffer, read back in pieces.
  for (uint16_t i = 0; i < kBigTransfer; ++i)
    big[i] = static_cast<uint8_t>(i * 7 + i / 251);
  h = p->create(p, "XFER\\BIG.DAT");
  if (!expect(run, h >= 0, "create a second file")) return;
  expect_number(run, p->write(p, h, big, kBigTransfer), kBigTransfer,
                "write a large block in one call");
  expect_number(run, p->seek(p, h, 0), 0, "seek back to the start");
  bool same = true;
  uint16_t total = 0;
  uint8_t piece[500];
  for (uint16_t got; (got = p->read(p, h, piece, sizeof piece)) > 0;) {
    same = same && total + got <= kBigTransfer &&
           std::memcmp(piece, big + total, got) == 0;
    total = static_cast<uint16_t>(total + got);
    if (total >= kBigTransfer) break;
  }
  expect_number(run, total, kBigTransfer, "the block reads back whole");
  expect(run, same, "the block reads back unchanged");
  expect_number(run, p->close(p, h), 1, "close the second file");
}

// Access code 0 reads, 1 writes, 2 does both, each from the file's start;
// any other code opens nothing. A name matches in any case.
void open_access_codes(Host& host, Reporter& reporter) {
  Run run = {host, reporter, host.platform};
  Platform* p = run.p;
  if (!make_directory(run, "ACCESS") || !put(run, "ACCESS\\DATA.BIN", "abc"))
    return;
  char byte = 0;
  const int16_t reading = p->open(p, "access\\data.bin", kAccessRead);
  expect(run, reading >= 0, "open to read, by another case");
  expect_number(run, p->write(p, reading, "x", 1), 0,
                "a reading handle writes nothing");
  expect(run, p->read(p, reading, &byte, 1) == 1 && byte == 'a',
         "a reading handle reads from the start");
  expect_number(run, p->close(p, reading), 1, "close the reading handle");

  // What a host says when a write-only handle is read is its own: DOS names
  // the refusal, the others stay silent.
  const int16_t writing = p->open(p, "Access\\Data.Bin", kAccessWrite);
  expect(run, writing >= 0, "open to write");
  expect_number(run, p->read(p, writing, &byte, 1), 0,
                "a writing handle reads nothing");
  expect_number(run, p->write(p, writing, "x", 1), 1,
                "a writing handle writes at the start");
  expect_number(run, p->close(p, writing), 1, "close the writing handle");

  const int16_t both = p->open(p, ".\\ACCESS\\DATA.BIN", kAccessReadWrite);
  expect(run, both >= 0, "open to read and write");
  expect(run, p->read(p, both, &byte, 1) == 1 && byte == 'x',
         "it reads what the writing handle wrote");
  expect_number(run, p->write(p, both, "y", 1), 1,
                "it writes after what it read");
  expect_number(run, p->close(p, both), 1, "close it");
  char buffer[32];
  expect_text(run, bytes_of(run, "ACCESS\\DATA.BIN", buffer), "xyc",
              "the file holds both writes");
  errors_begin(run);
  const int16_t bad = p->open(p, "ACCESS\\DATA.BIN", 3);
  expect_number(run, bad, -1, "access code 3 opens nothing");
  expect_text(run, errors_end(run), "", "and says nothing");
}

// A missing name fails in silence; a directory or a device is refused, and
// said once, with the name as asked for, in upper case.
void missing_and_refused_names(Host& host, Reporter& reporter) {
  Run run = {host, reporter, host.platform};
  Platform* p = run.p;
  if (!make_directory(run, "REFUSE") || !make_directory(run, "REFUSE\\INNER"))
    return;
  errors_begin(run);
  const int16_t missing = p->open(p, "REFUSE\\MISSING.BBS", kAccessRead);
  const int16_t in_missing = p->create(p, "REFUSE\\NODIR\\NEW.TXT");
  const char* said = errors_end(run);
  expect_number(run, missing, -1, "open a missing name");
  expect_number(run, in_missing, -1, "create in a missing directory");
  expect_text(run, said, "", "a missing name says nothing");

  errors_begin(run);
  const int16_t results[4] = {
      p->open(p, "refuse\\inner", kAccessRead),
      p->open(p, "refuse\\inner", kAccessWrite),
      p->open(p, "refuse\\inner", kAccessReadWrite),
      p->create(p, "refuse\\inner"),
  };
  said = errors_end(run);
  for (int16_t result : results)
    expect_number(run, result, -1, "a directory does not open as a file");
  char line[128];
  line_of(line, "REFUSE\\INNER", kNotRegular);
  expect_text(run, said, line, "the directory refused, said once");
  // Said or not: "NAME\" is a name of its own, which DOS does not look up.
  errors_begin(run);
  const int16_t trailing = p->open(p, "refuse\\inner\\", kAccessRead);
  errors_end(run);
  expect_number(run, trailing, -1, "nor with a trailing separator");
  expect_directory(run, "REFUSE\\INNER", "the directory is still there");
}

// A device (a name such as CON or NUL on DOS and Windows) is no file: it is
// refused for reading, writing and creating, so that nothing waits on it.
void devices_are_refused(Host& host, Reporter& reporter) {
  Run run = {host, reporter, host.platform};
  Platform* p = run.p;
  if (host.device_name == nullptr)
    return skip(run, "this host has no device to open by name");
  errors_begin(run);
  const int16_t device_read = p->open(p, host.device_name, kAccessRead);
  const int16_t device_write = p->open(p, host.device_name, kAccessReadWrite);
  const int16_t device_create = p->create(p, host.device_name);
  const char* said = errors_end(run);
  expect_number(run, device_read, -1, "a device does not open to read");
  expect_number(run, device_write, -1, "a device does not open to write");
  expect_number(run, device_create, -1, "a device is not created over");
  char upper[64] = "";
  append(upper, sizeof upper, host.device_name);
  for (char* c = upper; *c != '\0'; ++c)
    if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
  char line[128];
  line_of(line, upper, kNotRegular);
  expect_text(run, said, line, "the device refused, said once");
}

// attributes tells a directory (in any spelling, with or without a
// trailing "\") from a file, and a missing name from both.
void attributes(Host& host, Reporter& reporter) {
  Run run = {host, reporter, host.platform};
  Platform* p = run.p;
  if (!make_directory(run, "ATTRIB") || !put(run, "ATTRIB\\FILE.TXT", "x"))
    return;
  expect_directory(run, "attrib", "a directory");
  expect_directory(run, "ATTRIB\\", "a directory with a trailing separator");
  // Other bits (DOS's archive bit) may be set on a file.
  const int16_t file = p->attributes(p, "attrib\\file.txt");
  expect(run, file >= 0 && (file & kAttributeDirectory) == 0, "a file");
  expect_number(run, p->attributes(p, "ATTRIB\\MISSING"), -1, "a missing name");
  expect_number(run, p->attributes(p, "ATTRIB\\NODIR\\FILE.TXT"), -1,
                "a name in a missing directory");
}

// make_directory makes one directory whose parent exists, and refuses any
// existing entry of that name, in any case.
void make_directory_once(Host& host, Reporter& reporter) {
  Run run = {host, reporter, host.platform};
  Platform* p = run.p;
  if (!make_directory(run, "MKDIR") || !put(run, "MKDIR\\FILE.TXT", "x"))
    return;
  expect_number(run, p->make_directory(p, "MKDIR\\Made"), 0,
                "make a directory");
  expect_directory(run, "MKDIR\\MADE", "it is a directory");
  expect_number(run, p->make_directory(p, "mkdir\\made"), -1,
                "make it again, in another case");
  expect_number(run, p->make_directory(p, "MKDIR\\FILE.TXT"), -1,
                "make one where a file is");
  expect_number(run, p->make_directory(p, "MKDIR\\NODIR\\INNER"), -1,
                "make one in a missing directory");
  expect_number(run, p->attributes(p, "MKDIR\\NODIR"), -1,
                "the missing parent is not made");
  const int16_t h = p->create(p, "MKDIR\\MADE\\IN.TXT");
  expect(run, h >= 0, "create in the directory made");
  expect_number(run, p->close(p, h), 1, "close the file in it");
}

// same_file goes by identity: two spellings of one file or one directory
// are the same, two files with the same bytes are not, a missing name is
// never the same.
void same_file_by_identity(Host& host, Reporter& reporter) {
  Run run = {host, reporter, host.platform};
  Platform* p = run.p;
  if (!make_directory(run, "SAME") || !make_directory(run, "SAME\\SUB") ||
      !put(run, "SAME\\A.DAT", "bytes") || !put(run, "SAME\\B.DAT", "bytes"))
    return;
  struct Case {
    const char* a;
    const char* b;
    int16_t same;
  } cases[] = {
      {"SAME\\A.DAT", "same\\a.dat", 1},
      {"SAME\\A.DAT", ".\\SAME\\SUB\\..\\A.DAT", 1},
      {"SAME\\SUB", "same\\sub\\", 1},
      {"SAME\\A.DAT", "SAME\\B.DAT", 0},
      {"SAME\\A.DAT", "SAME\\MISSING", 0},
      {"SAME\\MISSING", "SAME\\A.DAT", 0},
      {"SAME\\MISSING", "SAME\\MISSING", 0},
  };
  for (const Case& c : cases) {
    char what[96] = "";
    append(what, sizeof what, c.a);
    append(what, sizeof what, " and ");
    append(what, sizeof what, c.b);
    expect_number(run, p->same_file(p, c.a, c.b), c.same, what);
  }
}

// The refusals of a link for writing, as links_are_not_written and
// symbolic_links_are_not_written make them: name is never created over,
// opened to write or to append, and is said once; it reads as its file.
void expect_link_refused(Run& run, const char* name, const char* lower,
                         const char* source) {
  Platform* p = run.p;
  errors_begin(run);
  const int16_t created = p->create(p, lower);
  const int16_t written = p->open(p, lower, kAccessWrite);
  const int16_t appended = p->open(p, lower, kAccessReadWrite);
  const char* said = errors_end(run);
  expect_number(run, created, -1, "a link is not created over");
  expect_number(run, written, -1, "a link is not opened to write");
  expect_number(run, appended, -1, "a link is not opened to append");
  char line[128];
  line_of(line, name, kLinked);
  expect_text(run, said, line, "the link refused, said once");
  errors_begin(run);
  const int64_t probed = p->probe_output(p, lower, kAccessReadWrite);
  errors_end(run);
  expect_number(run, static_cast<int32_t>(probed), -2,
                "a probe finds the link refused");
  char buffer[32];
  expect_text(run, bytes_of(run, lower, buffer), "v11 bytes",
              "a link is read as its file");
  expect_text(run, bytes_of(run, source, buffer), "v11 bytes",
              "the file it leads to is unchanged");
}

// A second name of a file (a hard link) is the same file to same_file, and
// is never written through. DOS has no links.
void links_are_not_written(Host& host, Reporter& reporter) {
  Run run = {host, reporter, host.platform};
  Platform* p = run.p;
  if (host.make_hard_link == nullptr)
    return skip(run, "this host has no links");
  if (!make_directory(run, "LINKS") || !put(run, "LINKS\\SOURCE", "v11 bytes"))
    return;
  if (!expect(run, host.make_hard_link(&host, "LINKS\\SOURCE", "LINKS\\HARD"),
              "set-up: a hard link"))
    return;
  expect_number(run, p->same_file(p, "links\\hard", "LINKS\\SOURCE"), 1,
                "a second name of a file is the same file");
  expect_link_refused(run, "LINKS\\HARD", "links\\hard", "LINKS\\SOURCE");
}

// A symbolic link likewise, even when what it leads to is missing.
void symbolic_links_are_not_written(Host& host, Reporter& reporter) {
  Run run = {host, reporter, host.platform};
  if (host.make_symbolic_link == nullptr)
    return skip(run,
                "this host has no symbolic links, or its runner makes none");
  if (!make_directory(run, "SYMLINKS") ||
      !put(run, "SYMLINKS\\SOURCE", "v11 bytes"))
    return;
  if (!expect(
          run,
          host.make_symbolic_link(&host, "SOURCE", "SYMLINKS\\SYMBOLIC") &&
              host.make_symbolic_link(&host, "NOWHERE", "SYMLINKS\\DANGLING"),
          "set-up: symbolic links"))
    return;
  expect_link_refused(run, "SYMLINKS\\SYMBOLIC", "symlinks\\symbolic",
                      "SYMLINKS\\SOURCE");
  Platform* p = run.p;
  errors_begin(run);
  const int16_t created = p->create(p, "symlinks\\dangling");
  const char* said = errors_end(run);
  expect_number(run, created, -1, "a link to nowhere is not created over");
  char line[128];
  line_of(line, "SYMLINKS\\DANGLING", kLinked);
  expect_text(run, said, line, "and said");
  expect_number(run, p->attributes(p, "SYMLINKS\\NOWHERE"), -1,
                "what it leads to is not made");
}

// A file of 2 GiB or more is beyond the file layer's offsets: it is no
// input and does not open, said once; a create still empties it.
void huge_files(Host& host, Reporter& reporter) {
  Run run = {host, reporter, host.platform};
  Platform* p = run.p;
  if (host.make_huge_file == nullptr)
    return skip(run, "this host's file system holds no file of 2 GiB");
  if (!make_directory(run, "HUGE") ||
      !expect(run, host.make_huge_file(&host, "HUGE\\USER.BBS"),
              "set-up: a file of 3 GiB"))
    return;
  errors_begin(run);
  const int16_t reading = p->open(p, "huge\\user.bbs", kAccessRead);
  const int16_t appending = p->open(p, "huge\\user.bbs", kAccessReadWrite);
  const char* said = errors_end(run);
  expect_number(run, reading, -1, "a file of 3 GiB does not open to read");
  expect_number(run, appending, -1, "nor to append");
  expect_text(run, said, "Pelk: HUGE\\USER.BBS is larger than 2 GiB\r\n",
              "the size refused, said once");
  const int16_t created = p->create(p, "HUGE\\USER.BBS");
  expect(run, created >= 0, "a create takes it");
  char byte;
  expect_number(run, p->read(p, created, &byte, 1), 0, "and empties it");
  expect_number(run, p->close(p, created), 1, "close it");
}

// Handles: numbered as the host numbers them, a freed number given out
// again, and a call on any handle not open does nothing.
void handles(Host& host, Reporter& reporter) {
  Run run = {host, reporter, host.platform};
  Platform* p = run.p;
  if (!make_directory(run, "HANDLES") || !put(run, "HANDLES\\DATA.BIN", "abc"))
    return;
  int16_t open[4];
  bool all = true;
  for (int16_t& h : open) {
    h = p->open(p, "HANDLES\\DATA.BIN", kAccessRead);
    all = all && h >= host.first_handle;
  }
  expect(run, all, "four handles of one file at once, numbered as the host's");
  expect(run,
         open[0] != open[1] && open[1] != open[2] && open[2] != open[3] &&
             open[0] != open[2] && open[0] != open[3] && open[1] != open[3],
         "each a number of its own");
  expect_number(run, p->close(p, open[1]), 1, "close the second");
  const int16_t again = p->open(p, "HANDLES\\DATA.BIN", kAccessRead);
  expect_number(run, again, open[1], "its number is given out again");
  open[1] = again;
  for (int16_t h : open) p->close(p, h);

  // Handles 0 to 4 are DOS's standard devices: no file of the converter's
  // on a host that numbers as DOS does. On POSIX they are descriptors the
  // process has, so only the others are tried there.
  const int16_t candidates[] = {-1, open[3], int16_t{0x7FFF}, 0, 4};
  const int tried = host.first_handle == 5 ? 5 : 3;
  char byte;
  for (int i = 0; i < tried; ++i) {
    const int16_t bad = candidates[i];
    char what[48] = "";
    append(what, sizeof what, "handle ");
    append_number(what, sizeof what, bad);
    append(what, sizeof what, i == 1 ? " (closed)" : "");
    const size_t length = std::strlen(what);
    append(what, sizeof what, " reads nothing");
    expect_number(run, p->read(p, bad, &byte, 1), 0, what);
    what[length] = '\0';
    append(what, sizeof what, " writes nothing");
    expect_number(run, p->write(p, bad, "x", 1), 0, what);
    what[length] = '\0';
    append(what, sizeof what, " does not seek");
    expect_number(run, p->seek(p, bad, 0), -1, what);
    what[length] = '\0';
    append(what, sizeof what, " does not close");
    expect_number(run, p->close(p, bad), 0, what);
  }
  char buffer[32];
  expect_text(run, bytes_of(run, "HANDLES\\DATA.BIN", buffer), "abc",
              "the file is unchanged");
}

// The output directory's lock: taken, it is held until the program ends, so
// that a second taker (here this program itself) is refused and said; a
// missing directory is used without it. A host that runs one program at a
// time gives 0 at once, every time.
void output_directory_lock(Host& host, Reporter& reporter) {
  Run run = {host, reporter, host.platform};
  Platform* p = run.p;
  if (!make_directory(run, "LOCKED")) return;
  errors_begin(run);
  const int16_t first = p->lock_output_directory(p, "locked\\");
  const char* said = errors_end(run);
  expect_number(run, first, 0, "the lock is taken");
  expect_text(run, said, "", "and says nothing");

  errors_begin(run);
  const int16_t second = p->lock_output_directory(p, "locked\\");
  said = errors_end(run);
  if (host.one_program_at_a_time) {
    expect_number(run, second, 0, "taken again: no other program can hold it");
    expect_text(run, said, "", "and says nothing");
  } else {
    expect_number(run, second, -1, "taken again: held by another taker");
    expect_text(run, said,
                "Pelk: another converter is writing to LOCKED\\; wait until "
                "it has finished\r\n",
                "the held directory said with its name");
  }
  errors_begin(run);
  const int16_t missing = p->lock_output_directory(p, "LOCKED\\MISSING\\");
  said = errors_end(run);
  expect_number(run, missing, 0, "a missing directory goes without the lock");
  expect_text(run, said, "", "and says nothing");
}

// probe_output tells what an open to write, a create or a make_directory
// would meet, and changes nothing: the size of the file it would open or
// empty, -1 where it would make the entry, -2 where it would fail.
// free_space gives the bytes left, or -1 where the host cannot tell (the
// double without a disk limit).
void dry_run_probes(Host& host, Reporter& reporter) {
  Run run = {host, reporter, host.platform};
  Platform* p = run.p;
  if (!make_directory(run, "PROBE") || !make_directory(run, "PROBE\\SUB") ||
      !put(run, "PROBE\\FILE.DAT", "12345"))
    return;
  struct Case {
    const char* name;
    uint8_t intent;
    int32_t gives;
    const char* what;
  } cases[] = {
      {"probe\\file.dat", kProbeCreate, 5, "a file a create would empty"},
      {"PROBE\\FILE.DAT", kAccessWrite, 5, "a file to write"},
      {"Probe\\File.Dat", kAccessReadWrite, 5, "a file to append to"},
      {"PROBE\\MISSING.DAT", kProbeCreate, -1, "a name a create would make"},
      {"PROBE\\MISSING.DAT", kAccessReadWrite, -2, "a missing file to open"},
      {"PROBE\\NODIR\\X.DAT", kProbeCreate, -2,
       "a name in a missing directory"},
      {"PROBE\\NEWDIR", kProbeDirectory, -1, "a directory to make"},
      {"PROBE\\FILE.DAT", kProbeDirectory, -2, "a directory where a file is"},
      {"PROBE\\SUB", kProbeDirectory, -2, "a directory that is there"},
  };
  for (const Case& c : cases)
    expect_number(run,
                  static_cast<int32_t>(p->probe_output(p, c.name, c.intent)),
                  c.gives, c.what);
  // A directory where a file is wanted is refused; whether the host says it
  // at a probe is its own.
  errors_begin(run);
  const int64_t directory = p->probe_output(p, "PROBE\\SUB", kProbeCreate);
  errors_end(run);
  expect_number(run, static_cast<int32_t>(directory), -2,
                "a create over a directory");
  expect_number(run, p->attributes(p, "PROBE\\MISSING.DAT"), -1,
                "probing made no file");
  expect_number(run, p->attributes(p, "PROBE\\NEWDIR"), -1,
                "probing made no directory");
  char buffer[32];
  expect_text(run, bytes_of(run, "PROBE\\FILE.DAT", buffer), "12345",
              "probing emptied nothing");
  const int64_t space = p->free_space(p, "PROBE\\");
  expect(run, space > 0 || space == -1, "free space, or -1");
}

// test_output_directory_lock gives what the lock would give, with its
// report. A host whose lock writes nothing (POSIX) may take the lock at the
// test, so a run tests a directory or takes it, once: the test of a
// directory another taker holds is checked on a second directory.
void output_directory_lock_test(Host& host, Reporter& reporter) {
  Run run = {host, reporter, host.platform};
  Platform* p = run.p;
  if (!make_directory(run, "TESTLOCK") || !make_directory(run, "TESTHELD"))
    return;
  errors_begin(run);
  const int16_t free = p->test_output_directory_lock(p, "testlock\\");
  const char* said = errors_end(run);
  expect_number(run, free, 0, "a free directory tests free");
  expect_text(run, said, "", "and nothing is said");

  errors_begin(run);
  const int16_t taken = p->lock_output_directory(p, "testheld\\");
  const int16_t held = p->test_output_directory_lock(p, "TESTHELD\\");
  said = errors_end(run);
  expect_number(run, taken, 0, "a second directory is locked");
  if (host.one_program_at_a_time) {
    expect_number(run, held, 0, "no other program can hold it");
    expect_text(run, said, "", "and nothing is said");
  } else {
    expect_number(run, held, -1, "the held directory tests held");
    expect_text(run, said,
                "Pelk: another converter is writing to TESTHELD\\; wait until "
                "it has finished\r\n",
                "said as the lock says it");
  }
}

// Console output reaches the host at every line end (CR LF) and before
// every key_in, byte for byte on either channel (standard or direct). Piped
// input: every byte comes as it is, one code each (CR, LF, Ctrl-C, Ctrl-\,
// 0, ESC, 255 too), then -1 at its end, and -1 again. Results are looked at
// only after output is the host's own again, since a runner may print them
// there.
void console_and_piped_keys(Host& host, Reporter& reporter) {
  Run run = {host, reporter, host.platform};
  Platform* p = run.p;
  if (host.feed_keys == nullptr)
    return skip(run, "this runner cannot script keys");
  if (host.output_begin == nullptr)
    return skip(run, "this runner cannot see console output");
  const char keys[] = {'a',
                       '\r',
                       '\n',
                       3,
                       0,
                       27,
                       '\\' - '@',
                       8,
                       127,
                       static_cast<char>(0xE0),
                       static_cast<char>(0xFF)};
  const uint16_t count = sizeof keys;
  if (!expect(run, host.feed_keys(&host, keys, count), "set-up: piped keys"))
    return;

  const char shown[] = "x\r\ny\a\xFF";
  host.output_begin(&host);
  for (const char* c = shown; *c != '\0'; ++c)
    p->console_out(p, static_cast<uint8_t>(*c), c < shown + 3);
  char at_line_end[16] = "";
  append(at_line_end, sizeof at_line_end, host.output_text(&host));
  bool same = true;
  int first_key = -2;
  for (uint16_t i = 0; i < count; ++i) {
    const int key = p->key_in(p);
    if (i == 0) first_key = key;
    same = same && key == static_cast<uint8_t>(keys[i]);
  }
  char at_key[16] = "";
  append(at_key, sizeof at_key, host.output_text(&host));
  const int ended = p->key_in(p);
  const int ended_again = p->key_in(p);
  host.output_end(&host);

  // The bytes after the line end may have gone out already or be held.
  const size_t held = std::strlen(at_line_end);
  expect(run,
         held >= 3 && held <= 6 && std::memcmp(at_line_end, shown, held) == 0,
         "output reaches the host at CR LF");
  expect_text(run, at_key, shown, "output reaches the host before key_in");
  expect_number(run, first_key, 'a', "the first key");
  expect(run, same, "each byte is its own key code");
  expect_number(run, ended, -1, "then the end of input");
  expect_number(run, ended_again, -1, "and the end again");
}

}  // namespace

const Check kChecks[] = {
    {"create_write_seek_read", create_write_seek_read},
    {"open_access_codes", open_access_codes},
    {"missing_and_refused_names", missing_and_refused_names},
    {"attributes", attributes},
    {"make_directory", make_directory_once},
    {"same_file", same_file_by_identity},
    {"devices_are_refused", devices_are_refused},
    {"links_are_not_written", links_are_not_written},
    {"symbolic_links_are_not_written", symbolic_links_are_not_written},
    {"huge_files", huge_files},
    {"handles", handles},
    {"output_directory_lock", output_directory_lock},
    {"output_directory_lock_test", output_directory_lock_test},
    {"dry_run_probes", dry_run_probes},
    {"console_and_piped_keys", console_and_piped_keys},
};
const uint16_t kCheckCount = sizeof kChecks / sizeof kChecks[0];

namespace {

// Counts one check's results and prints its failures.
struct Printing {
  Reporter base;  // first, so that a Reporter* leads back here
  void (*print)(void* context, const char* text);
  void* context;
  const char* check;
  uint16_t failures;
  bool skipped;
};

void print_line(Printing& out, const char* a, const char* b, const char* c,
                const char* d) {
  char line[400] = "";
  append(line, sizeof line, a);
  append(line, sizeof line, b);
  append(line, sizeof line, c);
  append(line, sizeof line, d);
  append(line, sizeof line, "\r\n");
  out.print(out.context, line);
}

void printed_result(Reporter* self, bool passed, const char* what,
                    const char* detail) {
  Printing& out = *reinterpret_cast<Printing*>(self);
  if (passed) return;
  ++out.failures;
  char rest[300] = "";
  append(rest, sizeof rest, what);
  if (*detail != '\0') {
    append(rest, sizeof rest, " (");
    append(rest, sizeof rest, detail);
    append(rest, sizeof rest, ")");
  }
  print_line(out, "FAIL ", out.check, ": ", rest);
}

void printed_skip(Reporter* self, const char* why) {
  Printing& out = *reinterpret_cast<Printing*>(self);
  out.skipped = true;
  print_line(out, "SKIP ", out.check, ": ", why);
}

}  // namespace

uint16_t run_all(Host& host, void (*print)(void* context, const char* text),
                 void* context) {
  uint16_t passed = 0, failed = 0, skipped = 0;
  for (uint16_t i = 0; i < kCheckCount; ++i) {
    Printing out = {{printed_result, printed_skip},
                    print,
                    context,
                    kChecks[i].name,
                    0,
                    false};
    kChecks[i].run(host, out.base);
    if (out.failures > 0)
      ++failed;
    else if (out.skipped)
      ++skipped;
    else
      ++passed;
    if (out.failures == 0 && !out.skipped)
      print_line(out, "PASS ", kChecks[i].name, "", "");
  }
  char summary[64] = "";
  append_number(summary, sizeof summary, passed);
  append(summary, sizeof summary, " passed, ");
  append_number(summary, sizeof summary, failed);
  append(summary, sizeof summary, " failed, ");
  append_number(summary, sizeof summary, skipped);
  append(summary, sizeof summary, " skipped\r\n");
  print(context, summary);
  return failed;
}

}  // namespace pelk::contract
