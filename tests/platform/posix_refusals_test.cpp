// What the host refuses to open or create, and what it says on standard
// error: links and other names of a file when writing, anything but a regular
// file, files beyond 2 GiB, read failures, unmapped drives, and the lock on
// the output directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/platform.h"
#include "test_helpers.h"

namespace pelk {
namespace {

namespace fs = std::filesystem;

void put(const std::string& path, const std::string& bytes) {
  ASSERT_TRUE(test::write_file(path, bytes)) << path;
}

// A sparse file: no disk is spent on its size.
void truncate_to(const char* name, uint64_t size) {
  put(name, "");
  ASSERT_EQ(truncate(name, static_cast<off_t>(size)), 0);
}

class PosixRefusals : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pelk-refusals-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
    ASSERT_EQ(chdir(root.c_str()), 0);
    unsetenv("PELK_DRIVE_Z");
  }
  void TearDown() override {
    EXPECT_EQ(chdir(old_cwd), 0);
    std::error_code error;
    fs::remove_all(root, error);
  }

  // What fn printed on standard error.
  std::string errors_of(const std::function<void()>& fn) {
    const std::string file = root + "/.errors";
    const int capture = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int saved = dup(STDERR_FILENO);
    dup2(capture, STDERR_FILENO);
    fn();
    dup2(saved, STDERR_FILENO);
    close(saved);
    close(capture);
    const std::string text = test::read_file(file);
    fs::remove(file);
    return text;
  }

  Platform* p = host_platform();
  std::string root;
  char old_cwd[4096];
};

enum Call { kRead, kWrite, kReadWrite, kCreate };

int16_t call(Platform* p, Call kind, const char* name) {
  if (kind == kCreate) return p->create(p, name);
  const uint8_t access = kind == kRead    ? kAccessRead
                         : kind == kWrite ? kAccessWrite
                                          : kAccessReadWrite;
  return p->open(p, name, access);
}

// Each case makes its own name, because every line is said once per run.
TEST_F(PosixRefusals, LinksDevicesAndHugeFilesAreRefusedAndSaidOnce) {
  const std::string kept = "v11 bytes";
  const std::string linked =
      " is a link to another file; it was not overwritten";
  const std::string not_regular = " is not a regular file";
  struct Case {
    const char* what;
    std::function<void()> make;  // makes the entry, beside a file SOURCE
    Call kind;
    const char* name;  // as the program asks for it
    bool opens;
    std::string line;  // on standard error, "" for none
  } cases[] = {
      {"symbolic link, created", [] { symlink("SOURCE", "LINK1"); }, kCreate,
       "out\\..\\link1", false, "Pelk: OUT\\..\\LINK1" + linked + "\r\n"},
      {"symbolic link, opened to append", [] { symlink("SOURCE", "LINK2"); },
       kReadWrite, "link2", false, "Pelk: LINK2" + linked + "\r\n"},
      {"symbolic link, opened to write", [] { symlink("SOURCE", "LINK3"); },
       kWrite, "link3", false, "Pelk: LINK3" + linked + "\r\n"},
      {"symbolic link, read", [] { symlink("SOURCE", "LINK4"); }, kRead,
       "link4", true, ""},
      {"link to nowhere, created", [] { symlink("NOWHERE", "LINK5"); }, kCreate,
       "link5", false, "Pelk: LINK5" + linked + "\r\n"},
      {"second hard link, created", [] { link("SOURCE", "HARD1"); }, kCreate,
       "hard1", false, "Pelk: HARD1" + linked + "\r\n"},
      {"second hard link, opened to append", [] { link("SOURCE", "HARD2"); },
       kReadWrite, "hard2", false, "Pelk: HARD2" + linked + "\r\n"},
      {"second hard link, read", [] { link("SOURCE", "HARD3"); }, kRead,
       "hard3", true, ""},
      {"FIFO, read", [] { mkfifo("FIFO1", 0600); }, kRead, "fifo1", false,
       "Pelk: FIFO1" + not_regular + "\r\n"},
      {"FIFO, created", [] { mkfifo("FIFO2", 0600); }, kCreate, "fifo2", false,
       "Pelk: FIFO2" + not_regular + "\r\n"},
      {"device behind a link, read", [] { symlink("/dev/zero", "ZERO"); },
       kRead, "zero", false, "Pelk: ZERO" + not_regular + "\r\n"},
      {"directory, read", [] { fs::create_directory("DIR1"); }, kRead, "dir1",
       false, "Pelk: DIR1" + not_regular + "\r\n"},
      {"3 GiB, read", [] { truncate_to("HUGE1", 3ull << 30); }, kRead, "huge1",
       false, "Pelk: HUGE1 is larger than 2 GiB\r\n"},
      {"3 GiB, opened to append", [] { truncate_to("HUGE2", 3ull << 30); },
       kReadWrite, "huge2", false, "Pelk: HUGE2 is larger than 2 GiB\r\n"},
      {"just under 2 GiB, read", [] { truncate_to("BIG", (2ull << 30) - 1); },
       kRead, "big", true, ""},
      {"unmapped drive", [] {}, kRead, "z:\\user.bbs", false,
       "Pelk: drive Z: is not mapped; set PELK_DRIVE_Z to the directory "
       "that holds it\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put("SOURCE", kept);
    fs::create_directory("OUT");
    c.make();
    int16_t handle = -1;
    const std::string said = errors_of([&] {
      handle = call(p, c.kind, c.name);
      if (handle < 0) handle = call(p, c.kind, c.name);  // said only once
    });
    EXPECT_EQ(handle >= 0, c.opens);
    EXPECT_EQ(said, c.line);
    if (handle >= 0) {
      EXPECT_EQ(p->close(p, handle), 1);
    }
    EXPECT_EQ(test::read_file("SOURCE"), kept);
    EXPECT_FALSE(fs::exists("NOWHERE"));
  }
}

// A create empties a huge file like any other: it is no input.
TEST_F(PosixRefusals, CreateEmptiesAHugeFile) {
  put("HUGE.INI", "");
  ASSERT_EQ(truncate("HUGE.INI", static_cast<off_t>(5ull << 30)), 0);
  const int16_t handle = p->create(p, "huge.ini");
  ASSERT_GE(handle, 0);
  EXPECT_EQ(p->close(p, handle), 1);
  EXPECT_EQ(fs::file_size("HUGE.INI"), 0u);
}

// A read that fails is not the end of the file: the count is short all the
// same, and standard error says why.
TEST_F(PosixRefusals, FailedReadIsSaidWithTheName) {
  ASSERT_EQ(symlink("/proc/self/mem", "MEMORY.BBS"), 0);
  int16_t handle = -1;
  char bytes[16];
  uint16_t got = 1;
  const std::string said = errors_of([&] {
    handle = p->open(p, "memory.bbs", kAccessRead);
    got = p->read(p, handle, bytes, sizeof bytes);
  });
  if (handle < 0) GTEST_SKIP() << "/proc/self/mem does not open here";
  EXPECT_EQ(got, 0);
  EXPECT_EQ(said, "Pelk: MEMORY.BBS could not be read: " +
                      std::string(std::strerror(EIO)) + "\r\n");
  EXPECT_EQ(p->close(p, handle), 1);
}

// A position the file layer's offsets cannot give back is refused, and said.
TEST_F(PosixRefusals, SeekBeyond2GiBIsRefusedAndSaid) {
  put("CALLER.SYS", "records");
  int16_t handle = -1;
  int32_t far = 0, near = 0;
  const std::string said = errors_of([&] {
    handle = p->open(p, "caller.sys", kAccessReadWrite);
    far = p->seek(p, handle, 0x80000000u);
    near = p->seek(p, handle, 0x7fffffffu);
  });
  EXPECT_EQ(far, -1);
  EXPECT_EQ(near, 0x7fffffff);
  EXPECT_EQ(said, "Pelk: CALLER.SYS could not be positioned: beyond 2 GiB\r\n");
  EXPECT_EQ(p->close(p, handle), 1);
  EXPECT_EQ(test::read_file("CALLER.SYS"), "records");
}

TEST_F(PosixRefusals, OutputDirectoryIsLockedAgainstAnotherConverter) {
  fs::create_directory("Out");
  const int other = open("Out", O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  int16_t result = 0;
  std::string said =
      errors_of([&] { result = p->lock_output_directory(p, "out\\"); });
  EXPECT_EQ(result, -1);
  EXPECT_EQ(said,
            "Pelk: another converter is writing to OUT\\; wait until it has "
            "finished\r\n");
  close(other);  // that converter has ended

  said = errors_of([&] { result = p->lock_output_directory(p, "out\\"); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(said, "");
  // Now this process holds it, by any name of the directory.
  ASSERT_EQ(chdir("Out"), 0);
  const pid_t child = fork();
  if (child == 0) {
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, STDERR_FILENO);
    _exit(p->lock_output_directory(p, "") == -1 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(chdir(".."), 0);

  // A directory that is not there holds nothing to guard.
  EXPECT_EQ(p->lock_output_directory(p, "missing\\"), 0);
}

// What a dry run asks: what a write would meet, with the refusal's line,
// and nothing changed by asking.
TEST_F(PosixRefusals, ProbingAnOutputChangesNothingAndSaysTheRefusal) {
  fs::create_directory("Out");
  put("Out/PELK.SYS", "12345");
  put("elsewhere", "kept");
  fs::create_symlink("../elsewhere", "Out/CALLER.SYS");
  ASSERT_EQ(mkfifo("Out/PELK.LOG", 0600), 0);
  struct Probe {
    const char* name;
    uint8_t intent;
    int64_t result;
    const char* said;
  };
  const Probe probes[] = {
      {"out\\pelk.sys", kProbeCreate, 5, ""},
      {"out\\pelk.sys", kAccessReadWrite, 5, ""},
      {"out\\pelk.sys", kProbeDirectory, -2, ""},
      {"out\\v11areas.ini", kProbeCreate, -1, ""},
      {"out\\v11pelk.ini", kAccessReadWrite, -2, ""},
      {"missing\\pelk.sys", kProbeCreate, -2, ""},
      {"Out\\New", kProbeDirectory, -1, ""},
      {"out\\caller.sys", kProbeCreate, -2,
       "Pelk: OUT\\CALLER.SYS is a link to another file; it was not "
       "overwritten\r\n"},
      {"out\\pelk.log", kProbeCreate, -2,
       "Pelk: OUT\\PELK.LOG is not a regular file\r\n"},
      {"K:\\PELK.SYS", kProbeCreate, -2,
       "Pelk: drive K: is not mapped; set PELK_DRIVE_K to the directory that "
       "holds it\r\n"},
  };
  unsetenv("PELK_DRIVE_K");
  const auto before = test::snapshot("Out", test::SnapshotEntries::kFiles);
  for (const Probe& probe : probes) {
    int64_t result = 0;
    const std::string said = errors_of(
        [&] { result = p->probe_output(p, probe.name, probe.intent); });
    EXPECT_EQ(result, probe.result) << probe.name << " " << int{probe.intent};
    EXPECT_EQ(said, probe.said) << probe.name;
  }
  EXPECT_EQ(test::snapshot("Out", test::SnapshotEntries::kFiles), before);
  EXPECT_FALSE(fs::exists("Out/New"));
  EXPECT_FALSE(fs::exists("Out/V11AREAS.INI"));

  EXPECT_GT(p->free_space(p, "out\\"), 0);
  EXPECT_EQ(p->free_space(p, "missing\\"), -1);
}

}  // namespace
}  // namespace pelk
