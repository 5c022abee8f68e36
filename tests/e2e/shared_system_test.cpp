// The converter on a shared system: inputs it may not open, another process
// swapping the output directory under it, a reader that goes away and a
// file-size limit, closed standard streams, and the permission bits of what
// it makes. Each runs the real program on a real directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "step_answers.h"
#include "test_helpers.h"

namespace pelk::e2e {
namespace {

namespace fs = std::filesystem;

using Files = std::map<std::string, std::string>;
using test::count_of;
using test::ends_with;

std::string sample_description() {
  return read_file(EXAMPLES_DIR "/sample-installation.txt");
}

// The regular files right in dir, with their bytes.
Files files_in(const std::string& dir) {
  Files files;
  for (const auto& entry : fs::directory_iterator(dir))
    if (fs::is_regular_file(entry.symlink_status()))
      files[entry.path().filename().string()] =
          read_file(entry.path().string());
  return files;
}

mode_t mode_of(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 ? (status.st_mode & 07777) : 07777;
}

// The words that run the converter as user 65534; empty when neither tool
// is here.
std::vector<std::string> as_user_65534() {
  for (const char* setpriv : {"/usr/bin/setpriv", "/bin/setpriv"})
    if (access(setpriv, X_OK) == 0)
      return {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"};
  return {};
}

// A shell that sets the stage, then runs the converter ("$0").
RunOptions through_shell(const std::string& script) {
  RunOptions options;
  options.command_prefix = {"/bin/sh", "-c", script};
  return options;
}

// Files that root restored with mode 0600 are no missing files to another
// user: each is said once, the steps go on as for a missing file, and the
// run ends with exit code 3.
TEST(SharedSystem, InputsThatCannotBeOpenedAreSaidAndTheRunEndsIncomplete) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to make files that user 65534 cannot open";
  RunOptions as_other;
  as_other.command_prefix = as_user_65534();
  as_other.keys_via = KeysVia::kFile;
  if (as_other.command_prefix.empty()) GTEST_SKIP() << "no setpriv here";

  TempDir dir;
  ASSERT_EQ(make_installation(sample_description(), dir.path), 0);
  ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
  fs::create_directory(dir.path + "/OUT");
  ASSERT_EQ(chmod((dir.path + "/OUT").c_str(), 0777), 0);
  const RunResult clean =
      run_pelkconv(dir.path, "OUT\r" + every_step_answers(), as_other);
  ASSERT_EQ(clean.exit_code, 0) << clean.err;
  ASSERT_EQ(clean.err, "");

  const char* const kUnreadable[] = {"USER.BBS", "SYSTEM5.BBS", "PELKMDM.BBS",
                                     "SYSOP.LOG"};
  for (const char* name : kUnreadable)
    ASSERT_EQ(chmod((dir.path + "/" + name).c_str(), 0600), 0) << name;
  // An area's directory that only its owner may enter.
  ASSERT_EQ(chmod((dir.path + "/FILES/GAMES").c_str(), 0700), 0);
  const Files before = files_in(dir.path);
  // The modem step does not show: to this user there is no PELKMDM.BBS.
  const RunResult r = run_pelkconv(
      dir.path, "OUT\r" + every_step_answers("pelk\r", ModemFile::kMissing),
      as_other);
  EXPECT_EQ(r.exit_code, 3) << r.err;
  for (const char* name : kUnreadable)
    EXPECT_EQ(count_of(r.err, std::string("Pelk: ") + name +
                                  " could not be opened: " +
                                  std::strerror(EACCES) + "\r\n"),
              1)
        << name << "\n"
        << r.err;
  EXPECT_EQ(
      count_of(r.err, "Pelk: FILES\\GAMES\\DIR.BBS could not be opened: " +
                          std::string(std::strerror(EACCES)) + "\r\n"),
      1)
      << r.err;
  EXPECT_EQ(count_of(r.err, "\r\n"), 5) << r.err;
  EXPECT_NE(r.out.find("v11's USER.BBS doesn't exist, skipping this step"),
            std::string::npos);
  EXPECT_NE(r.out.find("Copying sysop.log to OUT\\pelk.log: original doesn't "
                       "exist, skipping it"),
            std::string::npos);
  EXPECT_EQ(files_in(dir.path), before);
}

// Another process swaps the output directory with a link to the v11
// directory as fast as it can, while the copy step runs again and again: no
// v11 file ever loses a byte.
TEST(SharedSystem, SwappingTheOutputDirectoryNeverEmptiesASource) {
  TempDir dir;
  ASSERT_EQ(make_installation(sample_description(), dir.path), 0);
  const std::string out = dir.path + "/OUT", swapped = dir.path + "/OUTLNK";
  fs::create_directory(out);
  ASSERT_EQ(symlink(".", swapped.c_str()), 0);
  if (syscall(SYS_renameat2, AT_FDCWD, out.c_str(), AT_FDCWD, swapped.c_str(),
              RENAME_EXCHANGE) != 0)
    GTEST_SKIP() << "renameat2 with RENAME_EXCHANGE: " << std::strerror(errno);
  const Files before = files_in(dir.path);

  const pid_t swapper = fork();
  ASSERT_GE(swapper, 0);
  if (swapper == 0) {
    for (;;)
      syscall(SYS_renameat2, AT_FDCWD, out.c_str(), AT_FDCWD, swapped.c_str(),
              RENAME_EXCHANGE);
  }
  int changed_in = -1;
  for (int run = 0; run < 150 && changed_in < 0; ++run) {
    run_pelkconv(dir.path, "OUT\r" + step_answers({copy_text_files}));
    const Files after = files_in(dir.path);
    for (const auto& [name, bytes] : before)
      if (after.count(name) == 0 || after.at(name) != bytes) changed_in = run;
  }
  kill(swapper, SIGKILL);
  waitpid(swapper, nullptr, 0);
  EXPECT_EQ(changed_in, -1) << "a v11 file changed in run " << changed_in;
}

// A file the converter makes is no more readable than what it is made from;
// one it empties and uses again keeps its mode.
TEST(SharedSystem, OutputsAreNoMoreReadableThanWhatTheyAreMadeFrom) {
  TempDir dir;
  ASSERT_EQ(make_installation(sample_description(), dir.path), 0);
  const std::string out = dir.path + "/OUT";
  fs::create_directory(out);
  const std::map<std::string, mode_t> inputs = {
      {"USER.BBS", 0600},  {"SYSTEM.BBS", 0640}, {"SCHED.BBS", 0600},
      {"PELK.BAT", 0660},  {"SYSOP.LOG", 0400},  {"WELCOME1.BBS", 0666},
      {"MAILER.LOG", 0644}};
  for (const auto& [name, mode] : inputs)
    ASSERT_EQ(chmod((dir.path + "/" + name).c_str(), mode), 0) << name;
  write_file(out + "/V11EVENTS.INI", "old events\r\n");
  ASSERT_EQ(chmod((out + "/V11EVENTS.INI").c_str(), 0666), 0);

  const RunResult r = run_pelkconv(dir.path, "OUT\r" + every_step_answers(),
                                   through_shell("umask 022; exec \"$0\""));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::map<std::string, mode_t> expected = {
      {"CALLER.SYS", 0600},    {"PELK.SYS", 0640},     {"V11AREAS.INI", 0640},
      {"V11EVENTS.INI", 0666}, {"PELKV12.BAT", 0640},  {"V11PELK.INI", 0640},
      {"PELK.LOG", 0400},      {"WELCOME1.BBS", 0644}, {"PELKNET.LOG", 0644}};
  for (const auto& [name, mode] : expected)
    EXPECT_EQ(mode_of(out + "/" + name), mode) << name;
}

// A pipe whose reader has gone and a file-size limit make writes fail; the
// program takes its failure paths instead of dying of the signal.
TEST(SharedSystem, WritesThatWouldRaiseASignalFailInstead) {
  TempDir dir;
  ASSERT_EQ(make_installation(sample_description(), dir.path), 0);
  fs::create_directory(dir.path + "/OUT");

  // The transcript's reader is gone before the first line.
  const RunResult piped = run_pelkconv(
      dir.path, "OUT\r" + step_answers({}),
      through_shell("( sleep 0.3; \"$0\"; echo \"status $?\" >&2 ) | true"));
  EXPECT_EQ(piped.err, "status 0\n");

  // CALLER.SYS grows past the limit of 8 KiB (16 blocks where they are 512).
  const std::string users = read_file(dir.path + "/USER.BBS");
  std::string many;
  while (many.size() < 200000) many += users;
  write_file(dir.path + "/USER.BBS", many);
  const RunResult limited =
      run_pelkconv(dir.path, "OUT\r" + step_answers({convert_caller_records}),
                   through_shell("ulimit -f 16; exec \"$0\""));
  EXPECT_EQ(limited.exit_code, 1) << limited.err;
  EXPECT_TRUE(ends_with(limited.out, "DISK FULL!!!\r\n")) << limited.out;
  EXPECT_EQ(read_file(dir.path + "/USER.BBS"), many);
}

// Started with standard output and error closed, the host's own lines never
// land in an output that took their numbers.
TEST(SharedSystem, ClosedStandardStreamsNeverBecomeAnOutput) {
  TempDir dir;
  ASSERT_EQ(make_installation(sample_description(), dir.path), 0);
  fs::create_directory(dir.path + "/OUT");
  const std::string system1 = dir.path + "/SYSTEM1.BBS";
  ASSERT_EQ(unlink(system1.c_str()), 0);
  ASSERT_EQ(mkfifo(system1.c_str(), 0644), 0);

  const RunResult r = run_pelkconv(
      dir.path,
      "OUT\r" + step_answers({convert_system_record, convert_areas,
                              convert_scheduled_events, convert_batch_file}),
      through_shell("exec \"$0\" >&- 2>&-"));
  EXPECT_EQ(r.exit_code, 3);
  const Files made = files_in(dir.path + "/OUT");
  EXPECT_EQ(made.count("V11AREAS.INI"), 1u);
  for (const auto& [name, bytes] : made)
    EXPECT_EQ(bytes.find("Pelk:"), std::string::npos) << name << ": " << bytes;
}

}  // namespace
}  // namespace pelk::e2e
