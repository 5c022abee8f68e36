// `pelkconv --dry-run` on real directories: the same transcript and
// standard error as a real run of a copy of the tree, every entry of the
// tree as it was (bytes, kind and modification time), and a report whose
// names and sizes are those of the files the real run left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "dry_run_report.h"
#include "e2e/harness.h"

namespace pelk::e2e {
namespace {

namespace fs = std::filesystem;

// Every entry under root: its kind, bytes or target, and modification time
// to the nanosecond.
std::map<std::string, std::string> tree_of(const std::string& root) {
  std::map<std::string, std::string> tree;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    struct stat st;
    if (lstat(e.path().c_str(), &st) != 0) continue;
    std::string what = std::to_string(st.st_mtim.tv_sec) + "." +
                       std::to_string(st.st_mtim.tv_nsec) + " ";
    if (S_ISLNK(st.st_mode))
      what += "link " + fs::read_symlink(e.path()).string();
    else if (S_ISDIR(st.st_mode))
      what += "dir";
    else if (S_ISREG(st.st_mode))
      what += read_file(e.path().string());
    else
      what += "mode " + std::to_string(st.st_mode);  // a FIFO is not read
    tree[fs::relative(e.path(), root).string()] = what;
  }
  struct stat st;
  if (stat(root.c_str(), &st) == 0)
    tree["."] = std::to_string(st.st_mtim.tv_nsec);
  return tree;
}

// A host path for a name the report gives (upper case, "\"), looked up
// ignoring case as the host does; "" when there is none.
std::string on_disk(const std::string& root, const std::string& name) {
  fs::path at = root;
  std::string rest = name;
  for (char& c : rest)
    if (c == '\\') c = '/';
  for (const auto& part : fs::path(rest)) {
    bool found = false;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(at, ec)) {
      std::string a = e.path().filename().string(), b = part.string();
      for (char& c : a) c = static_cast<char>(toupper(c));
      for (char& c : b) c = static_cast<char>(toupper(c));
      if (a == b) {
        at = e.path();
        found = true;
        break;
      }
    }
    if (!found) return "";
  }
  return at.string();
}

struct Case {
  const char* name;
  std::string keys;
  std::function<void(const std::string& dir)> prepare;  // after the sample
  int exit_code;
  std::string in_errors;  // "" when standard error must be empty
};

const std::string kAllYes = "y\ry\ry\ry\ry\rpelk\ry\ry\ry\r";
const std::string kOldIni(640, 'o');

void make_v12(const std::string& dir) {
  fs::create_directory(dir + "/V12");
}

const Case kCases[] = {
    {"NewSubdirectory", "V12\ry\r" + kAllYes, nullptr, 0, ""},
    {"CurrentDirectory", "\r" + kAllYes, nullptr, 0, ""},
    {"OlderV12FilesReplaced", "v12\r" + kAllYes,
     [](const std::string& dir) {
       make_v12(dir);
       write_file(dir + "/V12/PELK.SYS", std::string(100, 's'));
       write_file(dir + "/V12/V11PELK.INI", kOldIni);
       write_file(dir + "/V12/newclr1.bbs", "old copy\r\n");
     },
     0, ""},
    {"SecondRunAppends", "V12\ry\ry\ry\ry\rn\ry\ry\ry\r",
     [](const std::string& dir) {
       make_v12(dir);
       write_file(dir + "/V12/V11PELK.INI", kOldIni);
     },
     0, ""},
    {"EndOfInputInStep5", "V12\ry\ry\ry\ry\ry\rpel", nullptr, 1,
     "Pelk: end of input\r\n"},
    {"LinkAtAnOutputRefused", "V12\r" + kAllYes,
     [](const std::string& dir) {
       make_v12(dir);
       write_file(dir + "/target", "keep me");
       fs::create_symlink("../target", dir + "/V12/CALLER.SYS");
     },
     // The caller step then ends the run with DISK FULL!!!.
     1, "Pelk: V12\\CALLER.SYS is a link to another file"},
    {"DeviceAtACopyRefused", "V12\r" + kAllYes,
     [](const std::string& dir) {
       make_v12(dir);
       mkfifo((dir + "/V12/PELK.LOG").c_str(), 0644);
     },
     0, "Pelk: V12\\PELK.LOG is not a regular file"},
    {"DirectoryAtAnOutput", "V12\r" + kAllYes,
     [](const std::string& dir) {
       make_v12(dir);
       fs::create_directory(dir + "/V12/V11AREAS.INI");
     },
     0, "Pelk: V12\\V11AREAS.INI is not a regular file"},
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class DryRunOnDisk : public ::testing::TestWithParam<Case> {};

TEST_P(DryRunOnDisk, SameTranscriptUntouchedTreeReportedSizes) {
  const Case& c = GetParam();
  TempDir real_dir, dry_dir;
  for (const std::string& dir : {real_dir.path, dry_dir.path}) {
    ASSERT_EQ(make_installation(
                  read_file(EXAMPLES_DIR "/sample-installation.txt"), dir),
              0);
    if (c.prepare) c.prepare(dir);
  }
  const auto tree_before = tree_of(dry_dir.path);
  const auto real_before = tree_of(real_dir.path);
  const RunResult real = run_pelkconv(real_dir.path, c.keys);
  const RunResult dry = run_pelkconv(dry_dir.path, c.keys, {}, {"--dry-run"});

  EXPECT_EQ(real.exit_code, c.exit_code);
  EXPECT_EQ(dry.exit_code, real.exit_code);
  EXPECT_EQ(dry.err, real.err);
  if (c.in_errors.empty())
    EXPECT_EQ(real.err, "");
  else
    EXPECT_NE(real.err.find(c.in_errors), std::string::npos) << real.err;
  ASSERT_GE(dry.out.size(), real.out.size());
  EXPECT_EQ(dry.out.substr(0, real.out.size()), real.out);
  const std::string report = dry.out.substr(real.out.size());
  ASSERT_EQ(report.rfind(test::kDryRunHead, 0), 0u) << report;
  EXPECT_EQ(tree_of(dry_dir.path), tree_before);

  // Each reported file is there after the real run, at its size; what it
  // replaced was there before, at the size given.
  size_t reported = 0;
  for (const test::ReportLine& line :
       test::report_lines(report.substr(sizeof test::kDryRunHead - 1))) {
    if (line.kind == test::ReportLine::kDirectory) {
      EXPECT_TRUE(fs::is_directory(real_dir.path + "/" + line.name));
      EXPECT_FALSE(real_before.count(line.name));
      ++reported;
      continue;
    }
    if (line.kind != test::ReportLine::kWrite) continue;
    ++reported;
    const std::string path = on_disk(real_dir.path, line.name);
    ASSERT_NE(path, "") << line.name;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << path;
    EXPECT_EQ(fs::file_size(path), line.size) << line.name;
    const std::string before = on_disk(dry_dir.path, line.name);
    if (line.replaced < 0) {
      EXPECT_EQ(before, "") << line.name;
    } else {
      ASSERT_NE(before, "") << line.name;
      EXPECT_EQ(fs::file_size(before), static_cast<uintmax_t>(line.replaced))
          << line.name;
    }
  }
  // Every file the real run made or changed is in the report.
  size_t changed = 0;
  const auto real_after = tree_of(real_dir.path);
  for (const auto& [name, what] : real_after) {
    if (name == ".") continue;
    auto old = real_before.find(name);
    if (old == real_before.end()) {
      ++changed;
    } else if (old->second != what && !test::ends_with(what, " dir")) {
      ++changed;  // a directory's time moves with what is made in it
    }
  }
  EXPECT_EQ(reported, changed) << report;
  EXPECT_NE(report.find(" bytes free.\r\n"), std::string::npos) << report;
}

INSTANTIATE_TEST_SUITE_P(Installations, DryRunOnDisk,
                         ::testing::ValuesIn(kCases),
                         [](const auto& param_info) {
                           return std::string(param_info.param.name);
                         });

// The lock is tested, not taken over: a converter that holds the output
// directory stops the dry run as it stops a real one.
TEST(DryRunOnDisk, AnotherConverterHoldsTheDirectory) {
  TempDir dir;
  fs::create_directory(dir.path + "/V12");
  const int fd = open((dir.path + "/V12").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  const auto before = tree_of(dir.path);
  const RunResult dry =
      run_pelkconv(dir.path, "V12\r" + kAllYes, {}, {"--dry-run"});
  close(fd);
  EXPECT_EQ(dry.exit_code, 1);
  EXPECT_EQ(dry.err,
            "Pelk: another converter is writing to V12\\; wait until it has "
            "finished\r\n");
  EXPECT_NE(
      dry.out.find(std::string(test::kDryRunHead) + "  write nothing\r\n"),
      std::string::npos)
      << dry.out;
  EXPECT_EQ(tree_of(dir.path), before);
}

// A disk smaller than the outputs: the report says they would not fit, with
// the free space that the real run then runs out of.
TEST(DryRunOnDisk, SaysWhenTheOutputsWouldNotFit) {
  TempDir dir;
  ASSERT_EQ(make_installation(
                read_file(EXAMPLES_DIR "/sample-installation.txt"), dir.path),
            0);
  SmallDisk disk(dir.path + "/V12", 4 * page_size());
  if (!disk.mounted) GTEST_SKIP() << disk.skip_reason();
  write_file(dir.path + "/SYSOP.LOG", std::string(64 * page_size(), 'L'));
  const RunResult dry =
      run_pelkconv(dir.path, "V12\r" + kAllYes, {}, {"--dry-run"});
  EXPECT_EQ(dry.exit_code, 0);
  EXPECT_NE(dry.out.find(", which has " + std::to_string(4 * page_size()) +
                         " bytes free.\r\nThey would not fit"),
            std::string::npos)
      << dry.out;
  EXPECT_TRUE(fs::is_empty(disk.path));
}

}  // namespace
}  // namespace pelk::e2e
