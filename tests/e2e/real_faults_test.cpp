// Real faults through the real binary: a disk that fills up during each
// writing step (a small tmpfs, at several sizes) and an output directory the
// converter may read but not write (run as an unprivileged user). Input
// that ends at each kind of question is in dialogue_test.cpp.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "step_answers.h"
#include "test_helpers.h"

namespace pelk::e2e {
namespace {

namespace fs = std::filesystem;
using Files = test::Snapshot;
using test::count_of;
using test::ends_with;
using test::snapshot;
using test::SnapshotEntries;

const std::string kAnsweredYes = "Do you want to do this [y,n]: y\r\n";
const std::string kClosingLines = "\r\n\r\n";

// Text lines of about `bytes` bytes, numbered, as a text block.
std::string text_file(const std::string& name, size_t bytes) {
  std::string d = "text " + name + "\n";
  for (size_t n = 0, size = 0; size < bytes; ++n) {
    const std::string line = "line " + std::to_string(n) + " of " + name +
                             ", long enough to fill a disk quickly";
    d += "  |" + line + "\n";
    size += line.size() + 2;
  }
  return d + "end\n";
}

// An installation whose every writing step writes far more than a few
// pages: long area paths, 120 callers, 1000 events, 300 program lines that
// set seven switches each, and four text files of 18000 bytes.
std::string big_installation() {
  std::string d;
  for (int n = 0; n < 100; ++n) {
    const std::string num = (n < 10 ? "0" : "") + std::to_string(n);
    d += "area " +
         (n == 0 ? std::string("SYSTEM.BBS")
                 : "SYSTEM" + std::to_string(n) + ".BBS") +
         "\n  privilege 4\n"
         "  message-path MSGS\\AREA" +
         num + "\\" + std::string(90, 'M') + "\\\n  upload-path UP\\AREA" +
         num + "\\" + std::string(20, 'U') + "\\\n  download-path DL\\AREA" +
         num + "\\" + std::string(20, 'D') + "\\\nend\n";
  }
  for (int n = 0; n < 120; ++n)
    d += "user USER.BBS\n  name CALLER " + std::to_string(n) +
         "\n  privilege 2\nend\n";
  for (int n = 0; n < 1000; ++n)
    d += "event SCHED.BBS\n  day All\n  hour 3\n  minute 0\n  length 60\n"
         "  state 1\n  errorlevel 5\n  tag X\nend\n";
  d += "text RUN.BAT\n";
  for (int n = 0; n < 300; ++n)
    d += "  |pelk_e 3/j 60/f 90/l /y /m /u /p %1 5/i\n"
         "  |echo a line that is copied as it stands, number " +
         std::to_string(n) + "\n";
  d += "end\ntext PELKMDM.BBS\n  |ATZ S0=0\nend\n"
       "node MAIL.SYS\n  node 12\n  net 345\n  alt-node 13\n  alt-net 345\n"
       "end\n";
  for (const char* name :
       {"NEWUSER1.BBS", "NEWUSER2.BBS", "BULLETIN.BBS", "SYSOP.LOG"})
    d += text_file(name, 18000);
  return d;
}

// The pre-existing V11PELK.INI of exactly `bytes` bytes.
std::string existing_ini(size_t bytes) {
  std::string ini;
  for (int n = 0; ini.size() < bytes; ++n)
    ini += ";kept from before, line " + std::to_string(n) + "\r\n";
  return ini.substr(0, bytes);
}

struct DiskSize {
  uint64_t pages;
  Files existing;  // files already in the output directory
};

struct Report {
  std::string text;
  int count;
};

struct DiskCase {
  const char* step;
  std::string keys;  // the answers after the directory answer "OUT"
  int exit_code;
  std::vector<Report> reports;
  std::string tail;  // the output ends with it
  std::vector<DiskSize> sizes;
};

std::vector<DiskCase> disk_cases() {
  const uint64_t page = page_size();
  const std::string cant = "Can't write OUT\\";
  return {
      {"PELK.SYS",
       step_answers({convert_system_record}),
       0,
       {{kAnsweredYes + cant + "PELK.SYS!\r\n" + kClosingLines, 1}},
       "",
       {{1, {{"FILLER", std::string(page, 'f')}}},
        {2, {{"FILLER", std::string(2 * page - 1, 'f')}}},
        {3, {{"FILLER", std::string(3 * page, 'f')}}}}},
      {"CALLER.SYS",
       step_answers({convert_caller_records, convert_areas,
                     convert_scheduled_events, convert_batch_file,
                     convert_modem_line, convert_node_numbers, copy_text_files},
                    "run\r"),
       1,
       {},
       kAnsweredYes + "DISK FULL!!!\r\n",
       {{1, {}}, {2, {}}, {3, {}}, {5, {}}}},
      {"V11AREAS.INI",
       step_answers({convert_areas}),
       0,
       {{kAnsweredYes + cant + "V11AREAS.INI!\r\n" + kClosingLines, 1}},
       "",
       {{1, {}}, {3, {}}, {6, {}}}},
      {"V11EVENTS.INI",
       step_answers({convert_scheduled_events}),
       0,
       {{kAnsweredYes + cant + "V11EVENTS.INI!\r\n" + kClosingLines, 1}},
       "",
       {{1, {}}, {4, {}}, {9, {}}}},
      {"PELKV12.BAT and V11PELK.INI",
       step_answers({convert_batch_file}, "run\r"),
       0,
       {{"Enter the name of your batch file: run\r\n" + cant +
             "PELKV12.BAT!\r\n" + cant + "V11PELK.INI!\r\n" + kClosingLines,
         1}},
       "",
       {{1, {}}, {4, {}}, {8, {}}}},
      {"the modem and node appends",
       step_answers({convert_modem_line, convert_node_numbers}),
       0,
       {{kAnsweredYes + cant + "V11PELK.INI!\r\n" + kClosingLines, 2}},
       "",
       {{1, {{"V11PELK.INI", existing_ini(page)}}},
        {2, {{"V11PELK.INI", existing_ini(2 * page)}}},
        {2, {{"V11PELK.INI", existing_ini(2 * page - 60)}}}}},
      {"the copies",
       step_answers({copy_text_files}),
       0,
       {{"Disk Full!\r\n", 1}},
       "Disk Full!\r\n",
       {{1, {}}, {7, {}}, {12, {}}}},
  };
}

// One run of the big installation with the output directory OUT either on
// a tmpfs of `pages` pages (0: an ordinary directory).
struct DiskRun {
  RunResult result;
  Files out, sources_before, sources_after;
};

DiskRun run_on_disk(const DiskCase& c, const DiskSize& size, bool small) {
  DiskRun run;
  TempDir dir;
  EXPECT_EQ(make_installation(big_installation(), dir.path), 0);
  const std::string out = dir.path + "/OUT";
  std::unique_ptr<SmallDisk> disk;
  if (small) {
    disk = std::make_unique<SmallDisk>(out, size.pages * page_size());
    EXPECT_TRUE(disk->mounted) << std::strerror(disk->error);
  } else {
    fs::create_directory(out);
  }
  for (const auto& [name, bytes] : size.existing)
    write_file(out + "/" + name, bytes);
  run.sources_before = snapshot(dir.path, SnapshotEntries::kFiles, "OUT");
  run.result = run_pelkconv(dir.path, "OUT\r" + c.keys);
  run.sources_after = snapshot(dir.path, SnapshotEntries::kFiles, "OUT");
  run.out = snapshot(out);
  return run;
}

bool can_mount_tmpfs(std::string& why) {
  TempDir dir;
  SmallDisk disk(dir.path + "/probe", page_size());
  if (!disk.mounted)
    why = std::string("cannot mount a tmpfs here (") +
          std::strerror(disk.error) + "); the full-disk runs need root";
  return disk.mounted;
}

// A disk that fills up during each writing step, at several sizes: the
// step's report where it belongs, the exit code, files that hold a front
// part of what a roomy disk receives and nothing lost of what was there.
TEST(RealFaults, FullDiskDuringEachWritingStep) {
  std::string why;
  if (!can_mount_tmpfs(why)) GTEST_SKIP() << why;
  for (const DiskCase& c : disk_cases()) {
    for (const DiskSize& size : c.sizes) {
      SCOPED_TRACE(std::string(c.step) + " on " + std::to_string(size.pages) +
                   " pages");
      const DiskRun roomy = run_on_disk(c, size, false);
      ASSERT_EQ(roomy.result.exit_code, 0) << roomy.result.err;
      ASSERT_EQ(roomy.result.out.find("Can't write"), std::string::npos);
      const DiskRun full = run_on_disk(c, size, true);
      const RunResult& r = full.result;

      EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
      EXPECT_EQ(r.err, "");
      int cant_write = 0;
      for (const Report& report : c.reports) {
        EXPECT_EQ(count_of(r.out, report.text), report.count)
            << report.text << "\n--- output:\n"
            << r.out;
        cant_write += count_of(report.text, "Can't write") * report.count;
      }
      EXPECT_EQ(count_of(r.out, "Can't write"), cant_write) << r.out;
      if (!c.tail.empty()) {
        EXPECT_TRUE(ends_with(r.out, c.tail)) << r.out;
      }
      EXPECT_EQ(full.sources_after, full.sources_before);

      // Every file a front part of the roomy one, none shorter than it was.
      bool filled = false;
      for (const auto& [name, bytes] : roomy.out) {
        auto it = full.out.find(name);
        if (it == full.out.end()) {
          filled = true;
          continue;
        }
        EXPECT_EQ(bytes.compare(0, it->second.size(), it->second), 0)
            << name << " is not a front part of the roomy run's";
        auto before = size.existing.find(name);
        if (before != size.existing.end()) {
          EXPECT_GE(it->second.size(), before->second.size()) << name;
        }
        filled = filled || it->second.size() < bytes.size();
      }
      EXPECT_TRUE(filled) << "the disk never filled";
      for (const auto& [name, bytes] : full.out)
        EXPECT_EQ(roomy.out.count(name), 1u) << "unexpected " << name;
    }
  }
}

// ---- Runs as another user ----

std::string find_program(const std::string& name) {
  std::string path = getenv("PATH") ? getenv("PATH") : "";
  path += ":/usr/sbin:/sbin:/usr/bin:/bin";
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const std::string candidate = path.substr(start, end - start) + "/" + name;
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// The command that runs a program as user 65534; empty when none exists.
std::vector<std::string> unprivileged_command() {
  const std::string setpriv = find_program("setpriv");
  if (!setpriv.empty())
    return {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"};
  const std::string runuser = find_program("runuser");
  const passwd* user = getpwuid(65534);
  if (!runuser.empty() && user != nullptr)
    return {runuser, "-u", user->pw_name, "--"};
  return {};
}

std::string sample_description() {
  return read_file(EXAMPLES_DIR "/sample-installation.txt");
}

// The converter as an unprivileged user on a directory it may read but not
// write: every writing step reports, nothing is made, nothing changes.
TEST(RealFaults, OutputDirectoryWithoutWritePermission) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to run the converter as user 65534";
  RunOptions as_nobody;
  as_nobody.command_prefix = unprivileged_command();
  as_nobody.keys_via = KeysVia::kFile;
  if (as_nobody.command_prefix.empty())
    GTEST_SKIP() << "neither setpriv nor runuser (with a user 65534) here";

  const std::string cant = "Can't write ";
  for (const std::string answer : {"", "OUT"}) {
    SCOPED_TRACE("directory answer \"" + answer + "\"");
    TempDir dir;
    ASSERT_EQ(make_installation(sample_description(), dir.path), 0);
    const std::string prefix = answer.empty() ? "" : answer + "\\";
    const std::string out = answer.empty() ? dir.path : dir.path + "/OUT";
    fs::create_directory(out);
    chmod(dir.path.c_str(), 0755);
    if (!answer.empty()) chmod(out.c_str(), 0555);
    const Files before = snapshot(dir.path);
    if (answer.empty()) chmod(dir.path.c_str(), 0555);

    // Every step but the caller records, which would stop the program.
    std::vector<Step> but_callers = all_steps();
    std::erase(but_callers, convert_caller_records);
    const std::string keys = answer + "\r" + step_answers(but_callers);
    const RunResult r = run_pelkconv(dir.path, keys, as_nobody);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    for (const char* name :
         {"PELK.SYS", "V11AREAS.INI", "V11EVENTS.INI", "PELKV12.BAT"})
      EXPECT_EQ(count_of(r.out, cant + prefix + name + "!\r\n"), 1) << name;
    // Made by the batch-file step and appended to by the next two.
    EXPECT_EQ(count_of(r.out, cant + prefix + "V11PELK.INI!\r\n"), 3);
    EXPECT_TRUE(ends_with(r.out, "Copying newuser1.bbs to " + prefix +
                                     "newclr1.bbs: can't create the new "
                                     "file?\r\n"))
        << r.out;

    // The caller records: the first record cannot be written.
    std::vector<Step> callers_on = all_steps();
    std::erase(callers_on, convert_system_record);
    const std::string callers = answer + "\r" + step_answers(callers_on);
    const RunResult stopped = run_pelkconv(dir.path, callers, as_nobody);
    EXPECT_EQ(stopped.exit_code, 1) << stopped.err;
    EXPECT_TRUE(ends_with(stopped.out, kAnsweredYes + "DISK FULL!!!\r\n"))
        << stopped.out;

    chmod(dir.path.c_str(), 0755);
    EXPECT_EQ(snapshot(dir.path), before);  // sources there, nothing made
  }
}

}  // namespace
}  // namespace pelk::e2e
