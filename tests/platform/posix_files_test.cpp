// The POSIX host's file services in a scratch directory: DOS names
// (backslashes, drive letters, case) resolved onto real files, and the
// transfer rules of this host. What every host promises is the host
// contract's (tests/contract).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "test_helpers.h"

namespace pelk {
namespace {

namespace fs = std::filesystem;

void put(const std::string& path, const std::string& bytes) {
  ASSERT_TRUE(test::write_file(path, bytes)) << path;
}

// The names in a directory, sorted, with "/" behind each directory.
std::string entries(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(dir, error))
    names.push_back(entry.path().filename().string() +
                    (entry.is_directory() ? "/" : ""));
  std::sort(names.begin(), names.end());
  std::string joined;
  for (const auto& name : names) joined += (joined.empty() ? "" : " ") + name;
  return joined;
}

class PosixFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pelk-posix-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
    ASSERT_EQ(chdir(root.c_str()), 0);
    for (const char* name : kVariables) unsetenv(name);
  }

  void TearDown() override {
    for (const char* name : kVariables) unsetenv(name);
    EXPECT_EQ(chdir(old_cwd), 0);
    std::error_code error;
    fs::remove_all(root, error);
  }

  // The bytes of the file the platform opens by that name, or "<none>".
  std::string read_through(const std::string& name) {
    const int16_t handle = p->open(p, name.c_str(), kAccessRead);
    if (handle < 0) return "<none>";
    char bytes[256];
    const uint16_t got = p->read(p, handle, bytes, sizeof bytes);
    EXPECT_EQ(p->close(p, handle), 1);
    return std::string(bytes, got);
  }

  void make_drive_d() {
    fs::create_directories(root + "/drive_d/Msg");
    put(root + "/drive_d/Msg/Welcome.Bbs", "welcome");
    setenv("PELK_DRIVE_D", (root + "/drive_d").c_str(), 1);
  }

  static constexpr const char* kVariables[] = {"PELK_DRIVE_D", "PELK_DRIVE_Q",
                                               "PELK_DRIVE_L", "SWITCHAR"};
  Platform* p = host_platform();
  std::string root;
  char old_cwd[4096];
};

TEST_F(PosixFiles, NamesResolveIgnoringCaseExactFirstThenByteOrder) {
  fs::create_directory("Areas");
  put("Areas/Dir.Bbs", "areas-dir");
  put("same.txt", "lower");
  put("SAME.TXT", "upper");
  // The byte-order first spelling is made neither first nor last, so that
  // neither the first nor the last entry a directory lists is it by luck.
  for (const char* name :
       {"tiE.txt", "Tie.txt", "tIe.txt", "ONe", "OnE", "oNe"})
    put(name, name);
  put("Q:X", "not a drive");
  make_drive_d();
  std::string absolute = root + "/AREAS/dir.bbs";
  std::string dos_absolute = absolute;
  std::replace(dos_absolute.begin(), dos_absolute.end(), '/', '\\');

  struct Case {
    std::string name, bytes;
  } cases[] = {
      {"areas\\dir.bbs", "areas-dir"},
      {"AREAS/DIR.BBS", "areas-dir"},
      {"Areas\\\\Dir.Bbs", "areas-dir"},
      {".\\areas\\..\\AREAS\\DIR.BBS", "areas-dir"},
      {absolute, "areas-dir"},
      {dos_absolute, "areas-dir"},
      {"same.txt", "lower"},
      {"SAME.TXT", "upper"},
      {"Same.Txt", "upper"},  // "SAME.TXT" sorts before "same.txt"
      {"TIE.TXT", "Tie.txt"},
      {"tie.txt", "Tie.txt"},
      {"one", "ONe"},
      {"missing.txt", "<none>"},
      {"missing\\dir.bbs", "<none>"},
      {"D:MSG\\WELCOME.BBS", "welcome"},
      {"d:\\msg\\welcome.bbs", "welcome"},
      {"D:/Msg/Welcome.Bbs", "welcome"},
      {"D:\\\\MSG\\WELCOME.BBS", "welcome"},
      {"Q:X", "<none>"},  // no PELK_DRIVE_Q: no drive, whatever lies here
      {"q:x", "<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_through(c.name), c.bytes);
  }

  setenv("PELK_DRIVE_Q", "", 1);
  EXPECT_EQ(read_through("Q:X"), "<none>");
  setenv("PELK_DRIVE_Q", (root + "/Areas/").c_str(), 1);
  EXPECT_EQ(read_through("q:DIR.BBS"), "areas-dir");
  EXPECT_EQ(read_through("Q:\\dir.bbs"), "areas-dir");
}

TEST_F(PosixFiles, CreateReusesAMatchOrMakesTheNameInUpperCase) {
  struct Case {
    const char* existing;  // a file made first, "" for none
    const char* name;
    const char* listing;  // of the scratch directory afterwards
    const char* written;  // the file that holds the new bytes, "" for none
  } cases[] = {
      {"Caller.Sys", "caller.sys", "Caller.Sys Sub/ drive_d/", "Caller.Sys"},
      {"CALLER.SYS", "CALLER.SYS", "CALLER.SYS Sub/ drive_d/", "CALLER.SYS"},
      {"", "v11pelk.ini", "Sub/ V11PELK.INI drive_d/", "V11PELK.INI"},
      {"", "sub\\new.txt", "Sub/ drive_d/", "Sub/NEW.TXT"},
      {"Sub/Old.Txt", "SUB/OLD.TXT", "Sub/ drive_d/", "Sub/Old.Txt"},
      {"", "D:v11areas.ini", "Sub/ drive_d/", "drive_d/V11AREAS.INI"},
      {"", "Q:x.ini", "Sub/ drive_d/", ""},
      {"", "sub", "Sub/ drive_d/", ""},
      {"", "nodir\\x.txt", "Sub/ drive_d/", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directory("Sub");
    make_drive_d();
    if (*c.existing) put(c.existing, "old bytes");
    const int16_t handle = p->create(p, c.name);
    EXPECT_EQ(handle >= 0, *c.written != 0);
    EXPECT_EQ(p->write(p, handle, "new", 3), *c.written ? 3 : 0);
    EXPECT_EQ(p->close(p, handle), *c.written ? 1 : 0);
    EXPECT_EQ(entries("."), c.listing);
    if (*c.written) {
      EXPECT_EQ(test::read_file(c.written), "new");
    }
    EXPECT_TRUE(fs::is_directory("Sub"));
    std::error_code error;
    for (const char* made : {"Sub", "drive_d", c.existing, "V11PELK.INI"})
      fs::remove_all(made, error);
  }
}

TEST_F(PosixFiles, CreatedFileIsReadWriteWithUmaskedMode) {
  const mode_t old_mask = umask(027);
  const int16_t handle = p->create(p, "mode.bin");
  umask(old_mask);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(p->write(p, handle, "0123456789", 10), 10);
  EXPECT_EQ(p->seek(p, handle, 4), 4);
  char bytes[3];
  EXPECT_EQ(p->read(p, handle, bytes, 3), 3);
  EXPECT_EQ(std::string(bytes, 3), "456");
  EXPECT_EQ(p->close(p, handle), 1);
  struct stat status;
  ASSERT_EQ(stat("MODE.BIN", &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
}

TEST_F(PosixFiles, MakeDirectoryKeepsSpellingAndRefusesAnyMatch) {
  struct Case {
    const char* name;
    int16_t result;
    const char* listing;  // of the scratch directory afterwards
  } cases[] = {
      {"NewDir", 0, "NewDir/ Output/ drive_d/ plain.txt"},
      {"NewDir\\", 0, "NewDir/ Output/ drive_d/ plain.txt"},
      {"OUTPUT", -1, "Output/ drive_d/ plain.txt"},
      {"output\\", -1, "Output/ drive_d/ plain.txt"},
      {"PLAIN.TXT", -1, "Output/ drive_d/ plain.txt"},
      {"nodir\\inner", -1, "Output/ drive_d/ plain.txt"},
      {"Q:\\V12", -1, "Output/ drive_d/ plain.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directory("Output");
    put("plain.txt", "");
    make_drive_d();
    EXPECT_EQ(p->make_directory(p, c.name), c.result);
    EXPECT_EQ(entries("."), c.listing);
    fs::remove_all("NewDir");
  }
  EXPECT_EQ(p->make_directory(p, "output\\Inner"), 0);
  EXPECT_EQ(entries("Output"), "Inner/");
  EXPECT_EQ(p->make_directory(p, "d:v12"), 0);
  EXPECT_EQ(entries("drive_d"), "Msg/ v12/");
  EXPECT_EQ(p->make_directory(p, "D:\\MSG"), -1);
}

TEST_F(PosixFiles, AttributesTellDirectoriesFilesAndMissingNames) {
  fs::create_directory("Sub");
  put("plain.txt", "x");
  make_drive_d();
  struct Case {
    const char* name;
    int16_t attributes;
  } cases[] = {
      {"sub", kAttributeDirectory},
      {"SUB\\", kAttributeDirectory},
      {"Sub/", kAttributeDirectory},
      {"\\", kAttributeDirectory},
      {".", kAttributeDirectory},
      {"D:", kAttributeDirectory},
      {"d:\\", kAttributeDirectory},
      {"D:MSG", kAttributeDirectory},
      {"PLAIN.TXT", 0},
      {"D:\\msg\\welcome.bbs", 0},
      {"plain.txt\\", -1},
      {"missing", -1},
      {"", -1},
      {"Q:\\", -1},
      {"Q:", -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(p->attributes(p, c.name), c.attributes) << c.name;
}

TEST_F(PosixFiles, SameFileGoesByIdentityNotSpelling) {
  put("Data.Bin", "same bytes");
  put("copy.bin", "same bytes");
  ASSERT_EQ(link("Data.Bin", "linked.bin"), 0);
  ASSERT_EQ(symlink("LOOP", "LOOP"), 0);  // cannot be looked at: ELOOP
  fs::create_directory("Sub");
  make_drive_d();
  const std::string absolute = root + "/Data.Bin";
  struct Case {
    std::string a, b;
    int16_t same;
  } cases[] = {
      {"data.bin", "DATA.BIN", 1},
      {"Data.Bin", absolute, 1},
      {"data.bin", "LINKED.BIN", 1},
      {"sub", "SUB\\", 1},
      {"D:\\MSG\\WELCOME.BBS", root + "/drive_d/Msg/Welcome.Bbs", 1},
      {"data.bin", "copy.bin", 0},
      {"data.bin", "missing", 0},
      {"missing", "missing", 0},
      {"Q:\\DATA.BIN", "Q:\\DATA.BIN", 0},
      {"data.bin", "loop", -1},
      {"loop", "missing", -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(p->same_file(p, c.a.c_str(), c.b.c_str()), c.same)
        << c.a << " / " << c.b;
}

TEST_F(PosixFiles, OptionCharacterIsReadAfreshEveryTime) {
  struct Step {
    const char* value;  // nullptr: unset
    char option;
  } steps[] = {{nullptr, 0}, {"-", '-'},  {"/", '/'},
               {"", 0},      {"-x", '-'}, {nullptr, 0}};
  for (const Step& s : steps) {
    if (s.value)
      setenv("SWITCHAR", s.value, 1);
    else
      unsetenv("SWITCHAR");
    EXPECT_EQ(p->option_character(p), s.option) << (s.value ? s.value : "-");
  }
}

TEST_F(PosixFiles, OverlongNamesFailCleanly) {
  const std::string one_component(5000, 'a');
  std::string many_components;
  while (many_components.size() < 5000) many_components += "ab\\";
  many_components += "x";
  setenv("PELK_DRIVE_L", ("/" + std::string(4200, 'r')).c_str(), 1);
  for (const std::string& name :
       {one_component, many_components, std::string("L:FILE")}) {
    SCOPED_TRACE(name.substr(0, 12));
    EXPECT_EQ(p->open(p, name.c_str(), kAccessRead), -1);
    EXPECT_EQ(p->create(p, name.c_str()), -1);
    EXPECT_EQ(p->attributes(p, name.c_str()), -1);
    EXPECT_EQ(p->make_directory(p, name.c_str()), -1);
    EXPECT_EQ(p->same_file(p, name.c_str(), name.c_str()), 0);
    EXPECT_EQ(entries("."), "");
  }
}

TEST_F(PosixFiles, WriteRefusedByTheHostGivesTheCountAccepted) {
  struct rlimit old_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  struct rlimit limit = old_limit;
  limit.rlim_cur = 600;
  signal(SIGXFSZ, SIG_IGN);
  const int16_t handle = p->create(p, "full.bin");
  ASSERT_GE(handle, 0);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const std::string bytes(1000, 'z');
  const uint16_t first = p->write(p, handle, bytes.data(), 1000);
  const uint16_t second = p->write(p, handle, bytes.data(), 10);
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(first, 600);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(p->close(p, handle), 1);
  EXPECT_EQ(fs::file_size("FULL.BIN"), 600u);
}

extern "C" void on_wake(int) {}

// A write interrupted by a signal after part of it went through returns the
// part; the platform goes on until all is written.
TEST_F(PosixFiles, InterruptedTransfersGoOnUntilTheCountIsMet) {
  struct sigaction action = {};
  action.sa_handler = on_wake;  // no SA_RESTART: write returns early
  struct sigaction old_action;
  sigaction(SIGUSR1, &action, &old_action);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  fcntl(ends[1], F_SETPIPE_SZ, 4096);
  std::string sent(65535, '\0');
  for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 7);

  std::string received;
  const pthread_t writer = pthread_self();
  std::thread reader([&] {
    char chunk[1000];
    usleep(100000);  // the writer now waits on a full pipe
    ssize_t got = read(ends[0], chunk, sizeof chunk);
    if (got > 0) received.append(chunk, got);
    pthread_kill(writer, SIGUSR1);
    while ((got = read(ends[0], chunk, sizeof chunk)) > 0)
      received.append(chunk, got);
  });
  const uint16_t written =
      p->write(p, static_cast<int16_t>(ends[1]), sent.data(), 65535);
  close(ends[1]);
  reader.join();
  sigaction(SIGUSR1, &old_action, nullptr);
  EXPECT_EQ(written, 65535);
  EXPECT_TRUE(received == sent) << received.size();

  // Reading gathers what arrives in pieces until the count or the end.
  ASSERT_EQ(pipe(ends), 0);
  std::thread feeder([&] {
    EXPECT_EQ(write(ends[1], "first-", 6), 6);
    usleep(50000);
    EXPECT_EQ(write(ends[1], "second", 6), 6);
    close(ends[1]);
  });
  char bytes[20];
  EXPECT_EQ(p->read(p, static_cast<int16_t>(ends[0]), bytes, 12), 12);
  EXPECT_EQ(std::string(bytes, 12), "first-second");
  feeder.join();
  EXPECT_EQ(p->read(p, static_cast<int16_t>(ends[0]), bytes, 20), 0);
  close(ends[0]);
}

// ---- Read-ahead ----

// Patterned bytes that differ from block to block and from file to file.
std::string pattern(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (char& c : bytes) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return bytes;
}

uint16_t write_through(Platform* p, int16_t handle, const std::string& bytes) {
  return p->write(p, handle, bytes.data(), static_cast<uint16_t>(bytes.size()));
}

// A file as the program should see it.
struct ModelFile {
  std::string bytes;
  void write_at(uint64_t at, const std::string& data) {
    if (bytes.size() < at + data.size()) bytes.resize(at + data.size(), '\0');
    bytes.replace(at, data.size(), data);
  }
  std::string read_at(uint64_t at, size_t n) const {
    return at >= bytes.size() ? "" : bytes.substr(at, n);
  }
};

// Random reads and seeks on several reading handles at once (more than the
// host has blocks for), mixed with writes and creates through other
// handles, against a model of each file. Every request's count, every seek's
// result and every byte delivered must be the model's.
TEST_F(PosixFiles, ReadAheadDeliversTheFileAsWrittenThroughAnyHandle) {
  constexpr int kFiles = 3;
  constexpr int kReaders = 6;
  const uint16_t kCounts[] = {1, 2, 180, 212, 511, 512, 513, 4096, 10240};
  ModelFile files[kFiles];
  std::string names[kFiles];
  for (int f = 0; f < kFiles; ++f) {
    names[f] = "file" + std::to_string(f) + ".bin";
    files[f].bytes = pattern(150000 + f * 7777, f);
    put(names[f], files[f].bytes);
  }
  struct Reader {
    int file;
    uint8_t access;
    int16_t handle;
    uint32_t position;
  } readers[kReaders];
  for (int r = 0; r < kReaders; ++r) {
    // The last file has no reader that only reads, so that it may be
    // created afresh.
    const bool writes = r % 2 != 0 || r % kFiles == kFiles - 1;
    readers[r] = {r % kFiles, writes ? kAccessReadWrite : kAccessRead, -1, 0};
    std::string upper_name = names[readers[r].file];
    for (char& c : upper_name) c = static_cast<char>(std::toupper(c));
    readers[r].handle = p->open(p, upper_name.c_str(), readers[r].access);
    ASSERT_GE(readers[r].handle, 0);
  }

  uint32_t x = 12345;
  auto next = [&x](uint32_t below) {
    x = x * 1664525u + 1013904223u;
    return (x >> 8) % below;
  };
  std::vector<char> got(65536);
  for (int op = 0; op < 6000; ++op) {
    SCOPED_TRACE("operation " + std::to_string(op));
    Reader& r = readers[next(kReaders)];
    ModelFile& model = files[r.file];
    const uint32_t kind = next(100);
    if (kind < 60) {
      const uint16_t count = kCounts[next(std::size(kCounts))];
      const std::string expected = model.read_at(r.position, count);
      const uint16_t delivered = p->read(p, r.handle, got.data(), count);
      ASSERT_EQ(delivered, expected.size());
      ASSERT_TRUE(std::string(got.data(), delivered) == expected);
      r.position += delivered;
    } else if (kind < 80) {
      // Mostly near the position, now and then past the end.
      const uint32_t span = static_cast<uint32_t>(model.bytes.size()) + 2000;
      const uint32_t offset =
          next(4) == 0 ? next(span) : (r.position + next(1200)) % span;
      ASSERT_EQ(p->seek(p, r.handle, offset), static_cast<int32_t>(offset));
      r.position = offset;
    } else if (kind < 92) {
      // Through the reading handle itself when it may write, else through
      // a handle of its own that writes.
      const std::string data = pattern(1 + next(700), op);
      if (r.access == kAccessReadWrite) {
        ASSERT_EQ(write_through(p, r.handle, data), data.size());
        model.write_at(r.position, data);
        r.position += static_cast<uint32_t>(data.size());
      } else {
        const int16_t writer =
            p->open(p, names[r.file].c_str(),
                    next(2) ? kAccessWrite : kAccessReadWrite);
        const uint32_t at = next(static_cast<uint32_t>(model.bytes.size()));
        ASSERT_EQ(p->seek(p, writer, at), static_cast<int32_t>(at));
        ASSERT_EQ(write_through(p, writer, data), data.size());
        ASSERT_EQ(p->close(p, writer), 1);
        model.write_at(at, data);
      }
    } else if (kind < 94) {
      // Emptied and written afresh by a create, the readers left standing;
      // refused while a handle that only reads has the file open.
      const int16_t writer = p->create(p, names[r.file].c_str());
      if (r.file != kFiles - 1) {
        ASSERT_EQ(writer, -1);
        continue;
      }
      ASSERT_GE(writer, 0);
      model.bytes = pattern(next(65000), op);
      ASSERT_EQ(write_through(p, writer, model.bytes), model.bytes.size());
      ASSERT_EQ(p->close(p, writer), 1);
    } else if (kind < 96) {
      // Refused beyond 2 GiB: the pointer stays where it was.
      ASSERT_EQ(p->seek(p, r.handle, 0x80000000u + next(1000)), -1);
      const std::string expected = model.read_at(r.position, 180);
      ASSERT_EQ(p->read(p, r.handle, got.data(), 180), expected.size());
      ASSERT_TRUE(std::string(got.data(), expected.size()) == expected);
      r.position += static_cast<uint32_t>(expected.size());
    } else {
      ASSERT_EQ(p->close(p, r.handle), 1);
      r.handle = p->open(p, names[r.file].c_str(), r.access);
      ASSERT_GE(r.handle, 0);
      r.position = 0;
    }
  }
  for (Reader& r : readers) EXPECT_EQ(p->close(p, r.handle), 1);
  for (int f = 0; f < kFiles; ++f)
    EXPECT_TRUE(test::read_file(names[f]) == files[f].bytes) << names[f];
}

// The file layer's refills: 512 bytes at a time, each from where the
// records it used end, so that every refill goes back over a tail; the
// blocks read on from one another must give the file's bytes whole, to an
// end that falls anywhere near a block's edge.
TEST_F(PosixFiles, ReadAheadReadsOnFromBlockToBlock) {
  for (uint32_t size : {3u * 65536, 3u * 65536 + 100, 2u * 65536 + 400,
                        65536u + 511, 65536u - 1, 1000u}) {
    SCOPED_TRACE(size);
    const std::string bytes = pattern(size, size);
    put("records.bin", bytes);
    const int16_t reader = p->open(p, "records.bin", kAccessRead);
    ASSERT_GE(reader, 0);
    std::string seen;
    char buffer[512];
    for (uint32_t at = 0; at < size;) {
      ASSERT_EQ(p->seek(p, reader, at), static_cast<int32_t>(at));
      const uint16_t got = p->read(p, reader, buffer, 512);
      ASSERT_EQ(got, std::min<uint32_t>(512, size - at)) << at;
      ASSERT_TRUE(std::string(buffer, got) == bytes.substr(at, got)) << at;
      // Two records of 180 bytes, or what is left.
      const uint32_t used = got < 360 ? got : 360;
      seen.append(buffer, used);
      at += used;
    }
    EXPECT_EQ(p->read(p, reader, buffer, 512), 0);
    EXPECT_TRUE(seen == bytes);
    EXPECT_EQ(p->close(p, reader), 1);
  }
  // A request larger than the block serves goes to the kernel and moves its
  // pointer; a refill that then goes back over the block's tail must not
  // read on from there.
  const std::string bytes = pattern(200000, 7);
  put("records.bin", bytes);
  const int16_t reader = p->open(p, "records.bin", kAccessRead);
  ASSERT_GE(reader, 0);
  std::vector<char> buffer(4096);
  ASSERT_EQ(p->read(p, reader, buffer.data(), 100), 100);
  ASSERT_EQ(p->seek(p, reader, 1000), 1000);
  ASSERT_EQ(p->read(p, reader, buffer.data(), 4096), 4096);
  ASSERT_EQ(p->seek(p, reader, 65536 - 100), 65536 - 100);
  ASSERT_EQ(p->read(p, reader, buffer.data(), 512), 512);
  EXPECT_TRUE(std::string(buffer.data(), 512) ==
              bytes.substr(65536 - 100, 512));
  EXPECT_EQ(p->close(p, reader), 1);
}

// One reader of a file and one way each of changing that file through
// another handle; the reader, its block filled, must see the change. (A
// create of a file open for reading only is refused: it reads and writes.)
TEST_F(PosixFiles, ReadAheadBlockIsDroppedWhenTheFileChangesElsewhere) {
  struct Case {
    const char* change;
    const char* name;  // the name the change goes through
    uint8_t access;    // of the changing handle; 255: a create
    uint32_t at;       // where it writes
    const char* bytes;
  } cases[] = {
      {"write handle", "data.bin", kAccessWrite, 1000, "changed"},
      {"read-write handle", "DATA.BIN", kAccessReadWrite, 70000, "changed"},
      {"second reader that writes", "Data.Bin", kAccessReadWrite, 10, "x"},
      {"create", "data.bin", 255, 0, "new and short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    ModelFile model{pattern(100000, 1)};
    put("data.bin", model.bytes);

    const int16_t reader = p->open(
        p, "data.bin", c.access == 255 ? kAccessReadWrite : kAccessRead);
    char bytes[512];
    ASSERT_EQ(p->read(p, reader, bytes, 100), 100);
    const int16_t writer =
        c.access == 255 ? p->create(p, c.name) : p->open(p, c.name, c.access);
    ASSERT_GE(writer, 0);
    const std::string change = c.bytes;
    if (c.access == 255) model.bytes.clear();
    model.write_at(c.at, c.bytes);
    ASSERT_EQ(p->seek(p, writer, c.at), static_cast<int32_t>(c.at));
    ASSERT_EQ(write_through(p, writer, change), change.size());
    for (uint32_t at : {c.at, c.at - c.at % 512, 0u}) {
      ASSERT_EQ(p->seek(p, reader, at), static_cast<int32_t>(at));
      const std::string expected = model.read_at(at, 512);
      ASSERT_EQ(p->read(p, reader, bytes, 512), expected.size());
      EXPECT_TRUE(std::string(bytes, expected.size()) == expected) << at;
    }
    EXPECT_EQ(p->close(p, writer), 1);
    EXPECT_EQ(p->close(p, reader), 1);
  }
}

// Which blocks a write must drop is kept per handle as handles come and go:
// each script opens, closes and reuses handles of two files around writers,
// reading first so that a block is filled, and every read must give the
// file as last written.
TEST_F(PosixFiles, ReadAheadFollowsHandlesThatComeAndGo) {
  constexpr uint8_t kRead = 0, kWrite = 1, kClose = 2;
  constexpr uint8_t kOpen = 10;  // and the access code
  struct Step {
    uint8_t op;
    int slot;
    int file;     // for an open
    uint32_t at;  // for a read or a write
    int reuses;   // for an open: the slot whose closed number it should get
  };
  constexpr uint8_t kOpenRead = kOpen + kAccessRead;
  constexpr uint8_t kOpenWrite = kOpen + kAccessWrite;
  constexpr uint8_t kOpenBoth = kOpen + kAccessReadWrite;
  struct Script {
    const char* what;
    std::vector<Step> steps;
  } scripts[] = {
      {"a writer opened before the reader",
       {{kOpenWrite, 0, 0, 0, -1},
        {kOpenRead, 1, 0, 0, -1},
        {kRead, 1, 0, 0, -1},
        {kWrite, 0, 0, 1000, -1},
        {kRead, 1, 0, 1000, -1},
        {kRead, 1, 0, 0, -1}}},
      {"the second reader of a file outlives the first",
       {{kOpenRead, 0, 0, 0, -1},
        {kOpenRead, 1, 0, 0, -1},
        {kOpenWrite, 2, 0, 0, -1},
        {kRead, 0, 0, 0, -1},
        {kRead, 1, 0, 60000, -1},
        {kClose, 0, 0, 0, -1},
        {kWrite, 2, 0, 60100, -1},
        {kRead, 1, 0, 60000, -1}}},
      {"a reader closed and opened again under a writer",
       {{kOpenWrite, 0, 0, 0, -1},
        {kOpenRead, 1, 0, 0, -1},
        {kRead, 1, 0, 0, -1},
        {kClose, 1, 0, 0, -1},
        {kOpenRead, 1, 0, 0, 1},
        {kRead, 1, 0, 70000, -1},
        {kWrite, 0, 0, 70010, -1},
        {kRead, 1, 0, 70000, -1}}},
      {"a number and its block taken over by another file",
       {{kOpenRead, 0, 0, 0, -1},
        {kRead, 0, 0, 0, -1},
        {kClose, 0, 0, 0, -1},
        {kOpenRead, 1, 1, 0, 0},
        {kRead, 1, 0, 0, -1},
        {kOpenWrite, 2, 1, 0, -1},
        {kWrite, 2, 0, 100, -1},
        {kRead, 1, 0, 0, -1}}},
      {"a block let go by one file and taken by another, whose writer waits",
       {{kOpenRead, 0, 0, 0, -1},
        {kOpenRead, 1, 0, 0, -1},
        {kOpenRead, 2, 0, 0, -1},
        {kOpenRead, 3, 0, 0, -1},
        {kOpenWrite, 4, 1, 0, -1},
        {kOpenRead, 5, 1, 0, -1},
        {kRead, 5, 0, 0, -1},
        {kClose, 0, 0, 0, -1},
        {kOpenRead, 6, 1, 0, -1},
        {kRead, 6, 0, 0, -1},
        {kWrite, 4, 0, 10, -1},
        {kRead, 5, 0, 0, -1},
        {kRead, 6, 0, 0, -1}}},
      {"a handle that reads and writes beside a reader",
       {{kOpenBoth, 0, 0, 0, -1},
        {kOpenRead, 1, 0, 0, -1},
        {kRead, 0, 0, 0, -1},
        {kRead, 1, 0, 0, -1},
        {kWrite, 0, 0, 200, -1},
        {kRead, 1, 0, 0, -1},
        {kRead, 0, 0, 0, -1},
        {kClose, 1, 0, 0, -1},
        {kWrite, 0, 0, 300, -1},
        {kRead, 0, 0, 0, -1}}},
  };
  const char* names[] = {"a.bin", "B.BIN"};
  for (const Script& script : scripts) {
    SCOPED_TRACE(script.what);
    ModelFile files[2] = {{pattern(100000, 1)}, {pattern(90000, 2)}};
    for (int f = 0; f < 2; ++f) put(names[f], files[f].bytes);
    struct Slot {
      int16_t handle = -1;
      int file = 0;
    } slots[8];
    for (size_t i = 0; i < script.steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i));
      const Step& step = script.steps[i];
      Slot& slot = slots[step.slot];
      ModelFile& model = files[slot.file];
      if (step.op >= kOpen) {
        slot.file = step.file;
        slot.handle =
            p->open(p, names[step.file], static_cast<uint8_t>(step.op - kOpen));
        ASSERT_GE(slot.handle, 0);
        // Else the script does not try what it says.
        if (step.reuses >= 0) {
          ASSERT_EQ(slot.handle, slots[step.reuses].handle);
        }
      } else if (step.op == kClose) {
        ASSERT_EQ(p->close(p, slot.handle), 1);
      } else if (step.op == kRead) {
        char bytes[512];
        const std::string expected = model.read_at(step.at, sizeof bytes);
        ASSERT_EQ(p->seek(p, slot.handle, step.at),
                  static_cast<int32_t>(step.at));
        ASSERT_EQ(p->read(p, slot.handle, bytes, sizeof bytes),
                  expected.size());
        EXPECT_TRUE(std::string(bytes, expected.size()) == expected);
      } else {
        const std::string data = pattern(300, static_cast<unsigned>(i + 10));
        ASSERT_EQ(p->seek(p, slot.handle, step.at),
                  static_cast<int32_t>(step.at));
        ASSERT_EQ(write_through(p, slot.handle, data), data.size());
        model.write_at(step.at, data);
      }
    }
    for (const Slot& slot : slots)
      if (slot.handle >= 0) p->close(p, slot.handle);
    for (int f = 0; f < 2; ++f)
      EXPECT_TRUE(test::read_file(names[f]) == files[f].bytes) << names[f];
  }

  // A number the host let go of, handed out again for what it did not open:
  // nothing of the block it had is served.
  put("a.bin", pattern(100000, 1));
  const int16_t reader = p->open(p, "a.bin", kAccessRead);
  char bytes[512];
  ASSERT_EQ(p->read(p, reader, bytes, 100), 100);
  ASSERT_EQ(p->close(p, reader), 1);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(ends[0], reader);
  ASSERT_EQ(write(ends[1], "piped", 5), 5);
  close(ends[1]);
  EXPECT_EQ(p->seek(p, reader, 0), -1);
  EXPECT_EQ(p->read(p, reader, bytes, sizeof bytes), 5);
  EXPECT_EQ(std::string(bytes, 5), "piped");
  close(ends[0]);
}

// ---- Name lookups ----

// Listings kept for lookups follow the directory, not its name, and what the
// program makes is found at once.
TEST_F(PosixFiles, NameLookupsSeeNewEntriesAndReplacedDirectories) {
  fs::create_directory("Sub");
  put("Sub/Mixed.Txt", "first");
  EXPECT_EQ(read_through("sub\\mixed.txt"), "first");
  EXPECT_EQ(p->attributes(p, "sub\\newdir"), -1);
  EXPECT_EQ(p->attributes(p, "sub\\later.txt"), -1);

  // Made through the platform, in spellings only a listing finds.
  EXPECT_EQ(p->make_directory(p, "Sub\\NewDir"), 0);
  EXPECT_EQ(p->attributes(p, "sub\\newdir"), kAttributeDirectory);
  const int16_t made = p->create(p, "sub\\newdir\\x.txt");
  ASSERT_GE(made, 0);
  EXPECT_EQ(p->close(p, made), 1);
  EXPECT_EQ(p->attributes(p, "SUB\\NEWDIR\\x.TXT"), 0);

  // The same name now another directory, whose spelling differs.
  fs::rename("Sub", "Old");
  fs::create_directory("Sub");
  put("Sub/mIXED.txt", "second");
  EXPECT_EQ(read_through("sub\\mixed.txt"), "second");
  EXPECT_EQ(p->attributes(p, "sub\\newdir"), -1);
}

// Many directories, and directories too large to keep, still resolve.
TEST_F(PosixFiles, NameLookupsResolveInManyAndInLargeDirectories) {
  struct Case {
    int directories;
    int entries;  // each "Entry-<n>-of-a-long-name.Txt"
  } cases[] = {{20, 3}, {2, 2500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.directories) + " x " +
                 std::to_string(c.entries));
    auto entry = [](int n) {
      return "Entry-" + std::to_string(n) + "-of-a-long-name.Txt";
    };
    for (int d = 0; d < c.directories; ++d) {
      const std::string dir = "Dir" + std::to_string(d);
      fs::create_directory(dir);
      for (int e = 0; e < c.entries; ++e)
        put(dir + "/" + entry(e), dir + ":" + std::to_string(e));
    }
    for (int round = 0; round < 2; ++round)
      for (int d = 0; d < c.directories; ++d)
        for (int e : {0, c.entries / 2, c.entries - 1}) {
          std::string name = "dir" + std::to_string(d) + "\\" + entry(e);
          for (char& ch : name) ch = static_cast<char>(std::tolower(ch));
          EXPECT_EQ(read_through(name),
                    "Dir" + std::to_string(d) + ":" + std::to_string(e))
              << name;
        }
    for (int d = 0; d < c.directories; ++d)
      fs::remove_all("Dir" + std::to_string(d));
  }
}

}  // namespace
}  // namespace pelk
