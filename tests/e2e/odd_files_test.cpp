// Odd but real directories through the real binary: links, FIFOs, devices
// and huge sparse files where the steps read or write, a read that fails, an
// unmapped drive, and two converters writing one output directory. Each run
// must leave every source as it was, end (the harness kills a run that does
// not) with its exit code, and say on standard error what it refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "step_answers.h"

extern char** environ;

namespace pelk::e2e {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

// Files this large are sparse test files, kept by size: reading them would
// cost seconds and gain nothing.
constexpr uintmax_t kReadLimit = 64u << 20;

// Every regular file under dir but those under OUT, by relative path; links
// and other entries are left out, since they are what each case puts there.
Files sources_of(const std::string& dir) {
  Files files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(entry.path(), dir).string();
    if (name == "OUT" || name.rfind("OUT/", 0) == 0) continue;
    if (!fs::is_regular_file(entry.symlink_status())) continue;
    const uintmax_t size = fs::file_size(entry.path());
    files[name] = size > kReadLimit ? "size " + std::to_string(size)
                                    : read_file(entry.path().string());
  }
  return files;
}

std::string sample_description() {
  return read_file(EXAMPLES_DIR "/sample-installation.txt");
}

// The answers after the directory answer: y for the steps listed, n for the
// rest; the batch-file step then takes `batch` and, when that is not found,
// an empty name.
std::string answers(const std::vector<Step>& yes,
                    const std::string& batch = "pelk") {
  return step_answers(yes, batch + "\r\r");
}

const std::string kLinked =
    " is a link to another file; it was not overwritten\r\n";
const std::string kNotRegular = " is not a regular file\r\n";
const std::string kTooLarge = " is larger than 2 GiB\r\n";

// Makes what the case puts at a name, in the installation at dir, in place
// of the file there. Gives a descriptor to close once the run is over, -1
// for none, or -2 when this machine cannot make it (the case is then
// skipped).
using Maker = std::function<int(const std::string& dir)>;

Maker symlink_to(const std::string& target, const std::string& name) {
  return [=](const std::string& dir) {
    fs::remove(dir + "/" + name);
    return symlink(target.c_str(), (dir + "/" + name).c_str()) == 0 ? -1 : -2;
  };
}

Maker hard_link_to(const std::string& target, const std::string& name) {
  return [=](const std::string& dir) {
    return link((dir + "/" + target).c_str(), (dir + "/" + name).c_str()) == 0
               ? -1
               : -2;
  };
}

Maker fifo_at(const std::string& name) {
  return [=](const std::string& dir) {
    return mkfifo((dir + "/" + name).c_str(), 0600) == 0 ? -1 : -2;
  };
}

// A FIFO that holds bytes and has a writer for as long as the run lasts.
Maker full_fifo_at(const std::string& name, size_t bytes) {
  return [=](const std::string& dir) {
    const std::string path = dir + "/" + name;
    fs::remove(path);
    if (mkfifo(path.c_str(), 0600) != 0) return -2;
    const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK);
    const std::string data(bytes, 'u');
    if (fd < 0 || write(fd, data.data(), data.size()) !=
                      static_cast<ssize_t>(data.size()))
      return -2;
    return fd;
  };
}

// The device itself, not a link to it (needs root).
Maker device_at(unsigned minor_number, const std::string& name) {
  return [=](const std::string& dir) {
    return mknod((dir + "/" + name).c_str(), S_IFCHR | 0600,
                 makedev(1, minor_number)) == 0
               ? -1
               : -2;
  };
}

// A sparse file of `size` bytes in place of the file there, whose bytes it
// ends with: the v11 records come only behind the 2 GiB offset.
Maker sparse_file(const std::string& name, uint64_t size) {
  return [=](const std::string& dir) {
    const std::string path = dir + "/" + name;
    const std::string tail = read_file(path);
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
    const bool made = fd >= 0 && ftruncate(fd, static_cast<off_t>(size)) == 0 &&
                      pwrite(fd, tail.data(), tail.size(),
                             static_cast<off_t>(size - tail.size())) ==
                          static_cast<ssize_t>(tail.size());
    if (fd >= 0) close(fd);
    return made ? -1 : -2;
  };
}

struct OddCase {
  const char* what;
  Maker make;
  std::string keys;  // after the directory answer "OUT"
  int exit_code;
  std::string err;                // all of standard error
  std::string extra = "";         // added to the sample's description
  std::string directory = "OUT";  // the directory answer
};

std::vector<OddCase> odd_cases() {
  return {
      {"CALLER.SYS a link to USER.BBS",
       symlink_to("../USER.BBS", "OUT/CALLER.SYS"),
       answers({convert_caller_records}), 1, "Pelk: OUT\\CALLER.SYS" + kLinked},
      {"CALLER.SYS a second name of USER.BBS",
       hard_link_to("USER.BBS", "OUT/CALLER.SYS"),
       answers({convert_caller_records}), 1, "Pelk: OUT\\CALLER.SYS" + kLinked},
      {"PELK.SYS a link to SYSTEM.BBS",
       symlink_to("../SYSTEM.BBS", "OUT/PELK.SYS"),
       answers({convert_system_record}), 0, "Pelk: OUT\\PELK.SYS" + kLinked},
      {"V11AREAS.INI a link to SYSTEM1.BBS",
       symlink_to("../SYSTEM1.BBS", "OUT/V11AREAS.INI"),
       answers({convert_areas}), 0, "Pelk: OUT\\V11AREAS.INI" + kLinked},
      {"V11EVENTS.INI a link to SCHED.BBS",
       symlink_to("../SCHED.BBS", "OUT/V11EVENTS.INI"),
       answers({convert_scheduled_events}), 0,
       "Pelk: OUT\\V11EVENTS.INI" + kLinked},
      {"V11PELK.INI a link to MAIL.SYS, made and appended to",
       symlink_to("../MAIL.SYS", "OUT/V11PELK.INI"),
       answers({convert_batch_file, convert_modem_line, convert_node_numbers}),
       0, "Pelk: OUT\\V11PELK.INI" + kLinked},
      {"NEWCLR1.BBS a link to SYSOP.LOG",
       symlink_to("../SYSOP.LOG", "OUT/NEWCLR1.BBS"),
       answers({copy_text_files}), 0, "Pelk: OUT\\NEWCLR1.BBS" + kLinked},
      {"PAGE.BBS a link to PELKMDM.BBS",
       symlink_to("../PELKMDM.BBS", "OUT/PAGE.BBS"), answers({copy_text_files}),
       0, "Pelk: OUT\\PAGE.BBS" + kLinked},
      {"V11PELK.INI a FIFO", fifo_at("OUT/V11PELK.INI"),
       answers({convert_modem_line, convert_node_numbers}), 0,
       "Pelk: OUT\\V11PELK.INI" + kNotRegular},
      {"V11PELK.INI the zero device", device_at(5, "OUT/V11PELK.INI"),
       answers({convert_modem_line, convert_node_numbers}), 0,
       "Pelk: OUT\\V11PELK.INI" + kNotRegular},
      {"V11PELK.INI the full device", device_at(7, "OUT/V11PELK.INI"),
       answers({convert_modem_line, convert_node_numbers}), 0,
       "Pelk: OUT\\V11PELK.INI" + kNotRegular},
      {"CALLER.SYS a FIFO", fifo_at("OUT/CALLER.SYS"),
       answers({convert_caller_records}), 1,
       "Pelk: OUT\\CALLER.SYS" + kNotRegular},
      {"the batch file a link to the zero device",
       symlink_to("/dev/zero", "ZERO.BAT"),
       answers({convert_batch_file}, "zero"), 0,
       "Pelk: ZERO.BAT" + kNotRegular},
      {"USER.BBS a FIFO holding 900 bytes", full_fifo_at("USER.BBS", 900),
       answers({convert_caller_records}), 0, "Pelk: USER.BBS" + kNotRegular},
      {"USER.BBS of 5 GiB", sparse_file("USER.BBS", 5ull << 30),
       answers({convert_caller_records}), 0, "Pelk: USER.BBS" + kTooLarge},
      {"SCHED.BBS of 3 GiB, its events at the end",
       sparse_file("SCHED.BBS", 3ull << 30),
       answers({convert_scheduled_events}), 0, "Pelk: SCHED.BBS" + kTooLarge},
      {"USER.BBS that fails to read", symlink_to("/proc/self/mem", "USER.BBS"),
       answers({convert_caller_records}), 0,
       "Pelk: USER.BBS could not be read: " + std::string(std::strerror(EIO)) +
           "\r\n"},
      {"an area path on an unmapped drive",
       [](const std::string&) { return -1; }, answers({convert_areas}), 0,
       "Pelk: drive C: is not mapped; set PELK_DRIVE_C to the directory "
       "that holds it\r\n",
       "area SYSTEM9.BBS\n  message-path C:\\PELK\\MSGS\\\n"
       "  upload-path C:\\PELK\\UP\\\nend\n"},
      {"the output directory on an unmapped drive",
       [](const std::string&) { return -1; },
       answers({convert_system_record, convert_caller_records}), 1,
       "Pelk: drive C: is not mapped; set PELK_DRIVE_C to the directory "
       "that holds it\r\n",
       "", "C:"},
  };
}

// gtest names a case by its description.
void PrintTo(const OddCase& c, std::ostream* os) {
  *os << c.what;
}

class OddEntry : public ::testing::TestWithParam<OddCase> {};

// A case this machine cannot make (a device without root) is skipped by
// itself, saying why; the others still count.
TEST_P(OddEntry, IsRefusedAndSaidAndNoSourceChanges) {
  const OddCase& c = GetParam();
  SCOPED_TRACE(c.what);
  TempDir dir;
  ASSERT_EQ(make_installation(sample_description() + c.extra, dir.path), 0);
  fs::create_directory(dir.path + "/OUT");
  const int held = c.make(dir.path);
  if (held == -2)
    GTEST_SKIP() << c.what << ": cannot be made here (" << std::strerror(errno)
                 << ")";
  const Files before = sources_of(dir.path);
  const RunResult r = run_pelkconv(dir.path, c.directory + "\r" + c.keys);
  if (held >= 0) close(held);
  EXPECT_EQ(r.exit_code, c.exit_code) << r.out;
  EXPECT_EQ(r.err, c.err) << r.out;
  EXPECT_EQ(sources_of(dir.path), before);
}

// The case's description as a test name: letters and digits, the rest one
// underscore.
std::string case_name(const ::testing::TestParamInfo<OddCase>& info) {
  std::string name;
  for (const char ch : std::string(info.param.what)) {
    if (std::isalnum(static_cast<unsigned char>(ch)))
      name += ch;
    else if (!name.empty() && name.back() != '_')
      name += '_';
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name;
}

INSTANTIATE_TEST_SUITE_P(OddFiles, OddEntry, ::testing::ValuesIn(odd_cases()),
                         case_name);

// ---- Two converters at once ----

// A converter whose keys the test sends as it goes; standard error goes to a
// file. Every wait has a time limit, after which the run is killed.
struct LiveRun {
  pid_t pid = -1;
  int keys = -1, out = -1;
  std::string err_file, transcript;

  explicit LiveRun(const std::string& dir) {
    err_file = dir + "/../" + fs::path(dir).filename().string() + ".err";
    int in[2], from[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(from, O_CLOEXEC) != 0) return;
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
      if (std::strncmp(*e, "PELK_DRIVE_", 11) != 0 &&
          std::strncmp(*e, "SWITCHAR=", 9) != 0)
        env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char binary[] = PELKCONV_BINARY;
    char* argv[] = {binary, nullptr};
    pid = fork();
    if (pid == 0) {
      const int err =
          open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (err < 0 || dup2(in[0], 0) < 0 || dup2(from[1], 1) < 0 ||
          dup2(err, 2) < 0 || chdir(dir.c_str()) != 0)
        _exit(127);
      execve(binary, argv, envp.data());
      _exit(127);
    }
    close(in[0]);
    close(from[1]);
    keys = in[1];
    out = from[0];
  }

  void send(const std::string& text) {
    EXPECT_EQ(write(keys, text.data(), text.size()),
              static_cast<ssize_t>(text.size()));
  }

  // True once the transcript holds text.
  bool wait_for(const std::string& text) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (transcript.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd fd = {out, POLLIN, 0};
      if (left.count() <= 0 ||
          poll(&fd, 1, static_cast<int>(left.count())) <= 0)
        return false;
      char chunk[4096];
      const ssize_t got = read(out, chunk, sizeof chunk);
      if (got <= 0) return false;
      transcript.append(chunk, static_cast<size_t>(got));
    }
    return true;
  }

  // Ends standard input and gives the exit code; -1 when killed.
  int finish() {
    close(keys);
    wait_for("\x01never");  // drains the transcript until the end
    for (int i = 0; i < 6000; ++i) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid)
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      poll(nullptr, 0, 10);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    ADD_FAILURE() << "the converter did not end";
    return -1;
  }

  ~LiveRun() {
    close(out);
    fs::remove(err_file);
  }
};

// While one converter writes OUT, a second one started there stops before
// its first step, says why and writes nothing; the first one's V11PELK.INI
// is the one a run alone makes.
TEST(OddFiles, SecondConverterIntoOneDirectoryIsRefused) {
  const std::string steps =
      answers({convert_batch_file, convert_modem_line, convert_node_numbers});
  TempDir alone;
  ASSERT_EQ(make_installation(sample_description(), alone.path), 0);
  fs::create_directory(alone.path + "/OUT");
  const RunResult single = run_pelkconv(alone.path, "OUT\r" + steps);
  ASSERT_EQ(single.exit_code, 0) << single.err;
  const std::string expected = read_file(alone.path + "/OUT/V11PELK.INI");
  ASSERT_NE(expected, "");

  TempDir dir;
  ASSERT_EQ(make_installation(sample_description(), dir.path), 0);
  fs::create_directory(dir.path + "/OUT");
  const Files sources = sources_of(dir.path);
  LiveRun first(dir.path);
  first.send("OUT\r");
  // The first step's question comes only after the directory is held.
  ASSERT_TRUE(first.wait_for("Do you want to do this [y,n]: "))
      << first.transcript;

  const RunResult second = run_pelkconv(dir.path, "OUT\r" + steps);
  EXPECT_EQ(second.exit_code, 1);
  EXPECT_EQ(second.err,
            "Pelk: another converter is writing to OUT\\; wait until it has "
            "finished\r\n");
  EXPECT_EQ(second.out.find("+-----"), std::string::npos) << second.out;
  EXPECT_TRUE(fs::is_empty(dir.path + "/OUT"));

  first.send(steps);
  EXPECT_EQ(first.finish(), 0) << first.transcript;
  EXPECT_EQ(read_file(first.err_file), "");
  EXPECT_EQ(read_file(dir.path + "/OUT/V11PELK.INI"), expected);
  EXPECT_EQ(sources_of(dir.path), sources);
}

}  // namespace
}  // namespace pelk::e2e
