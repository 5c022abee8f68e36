// The dry run against a real run on the in-memory platform: the same
// transcript and reports, nothing changed, and a report whose every line
// names a file the real run left, with its size.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "doubles/fault_injector.h"
#include "doubles/memory_platform.h"
#include "doubles/recorder.h"
#include "dry_run_report.h"
#include "installation.h"
#include "program/program.h"
#include "test_helpers.h"

namespace pelk::test {
namespace {

namespace fs = std::filesystem;

using Nodes = std::map<std::string, MemoryNode>;

const Nodes& sample() {
  static const Nodes nodes = [] {
    const fs::path description =
        fs::path(__FILE__).parent_path().parent_path().parent_path() /
        "examples" / "sample-installation.txt";
    Installation inst;
    std::string error;
    EXPECT_EQ(parse_installation(read_file(description), inst, error), 0)
        << error;
    MemoryPlatform mp;
    memory_platform_init(mp);
    for (const std::string& d : inst.directories) add_directory(mp, d);
    for (const auto& [name, bytes] : inst.files) add_file(mp, name, bytes);
    return mp.nodes;
  }();
  return nodes;
}

bool has_directory(const Nodes& nodes, const std::string& name) {
  auto it = nodes.find(name_key(name));
  return it != nodes.end() && it->second.directory;
}

bool has_file(const Nodes& nodes, const std::string& name) {
  auto it = nodes.find(name_key(name));
  return it != nodes.end() && !it->second.directory;
}

std::string file_bytes(const Nodes& nodes, const std::string& name) {
  auto it = nodes.find(name_key(name));
  return it == nodes.end() ? std::string() : it->second.bytes;
}

// The same entries with the same bytes.
bool same_nodes(const Nodes& a, const Nodes& b) {
  return std::equal(
      a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.first == y.first && x.second.directory == y.second.directory &&
               x.second.bytes == y.second.bytes;
      });
}

struct Outcome {
  int exit_code = -1;
  std::string transcript, errors;
  Nodes nodes;
  CallRecords calls;
};

Outcome run_with(const Nodes& nodes, const std::string& keys,
                 const char* command_line, int64_t capacity = -1) {
  MemoryPlatform mp;
  memory_platform_init(mp);
  mp.nodes = nodes;
  mp.keys = keys;
  mp.disk_capacity = capacity;
  Recorder rec;
  recorder_init(rec, &mp.base);
  auto c = std::make_unique<Converter>();
  c->platform = &rec.base;
  const int code = run_until_exit(mp, [&] {
    const int returned = run_converter(*c, command_line);
    c->platform->exit(c->platform, returned);
  });
  return {code, mp.transcript, mp.errors, mp.nodes, rec.calls};
}

Outcome run(const Nodes& nodes, const std::string& keys, bool dry,
            int64_t capacity = -1) {
  return run_with(nodes, keys, dry ? " --dry-run\t" : "", capacity);
}

struct Written {
  std::string name;
  size_t size;
  long replaced;  // -1: new
};

// The report's lines, after its head; the directories as "dir NAME".
struct Report {
  std::vector<std::string> directories;
  std::vector<Written> files;
  std::string totals;
};

Report parse_report(const std::string& text) {
  Report report;
  for (const ReportLine& line : report_lines(text)) {
    if (line.kind == ReportLine::kDirectory)
      report.directories.push_back(line.name);
    else if (line.kind == ReportLine::kWrite)
      report.files.push_back({line.name, static_cast<size_t>(line.size),
                              static_cast<long>(line.replaced)});
    else if (line.text != "  write nothing")
      report.totals += line.text + "\n";
  }
  return report;
}

struct Case {
  const char* name;
  std::string keys;
  // Entries put into the sample first: a name ending in "\" a directory.
  std::vector<std::pair<std::string, std::string>> extra;
};

const std::string kAllYes = "y\ry\ry\ry\ry\rPELK\ry\ry\ry\r";
const std::string kOldIni = repeat("Old-setting 1         ;kept\r\n", 22);

const Case kCases[] = {
    {"new subdirectory", "V12\ry\r" + kAllYes, {}},
    {"current directory", "\r" + kAllYes, {}},
    {"current directory as dot", ".\r" + kAllYes, {}},
    {"older v12 files replaced",
     "V12\r" + kAllYes,
     {{"V12\\PELK.SYS", std::string(100, 'x')},
      {"V12\\V11PELK.INI", kOldIni},
      {"V12\\NEWCLR1.BBS", std::string(5000, 'n')}}},
    // Without step 5, steps 6 and 7 read the old file to its end and append.
    {"second run appends",
     "V12\ry\ry\ry\ry\rn\ry\ry\ry\r",
     {{"V12\\V11PELK.INI", kOldIni}}},
    // Step 5 makes the file, 6 and 7 read it back and add to it.
    {"made and read back",
     "V12\rn\rn\rn\rn\ry\rPELK\ry\ry\rn\r",
     {{"V12\\", ""}}},
    {"input ends in step 5", "V12\ry\ry\ry\ry\ry\rPEL", {}},
    {"input ends at the directory question", "V1", {}},
    {"every step left out", "V12\ry\rn\rn\rn\rn\rn\rn\rn\rn\r", {}},
    {"directory not made", "V12\rn\r\r" + kAllYes, {}},
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class DryRunTable : public ::testing::TestWithParam<Case> {};

TEST_P(DryRunTable, SameTranscriptNothingWrittenReportMatchesTheRun) {
  const Case& c = GetParam();
  Nodes before = sample();
  {
    MemoryPlatform mp;
    memory_platform_init(mp);
    mp.nodes = before;
    for (const auto& [name, bytes] : c.extra) {
      if (ends_with(name, "\\"))
        add_directory(mp, name);
      else
        add_file(mp, name, bytes);
    }
    before = mp.nodes;
  }
  const Outcome real = run(before, c.keys, false);
  const Outcome dry = run(before, c.keys, true);

  EXPECT_EQ(dry.exit_code, real.exit_code);
  EXPECT_EQ(dry.errors, real.errors);
  ASSERT_GE(dry.transcript.size(), real.transcript.size());
  EXPECT_EQ(dry.transcript.substr(0, real.transcript.size()), real.transcript);
  const std::string rest = dry.transcript.substr(real.transcript.size());
  ASSERT_EQ(rest.rfind(kDryRunHead, 0), 0u) << rest;

  // Nothing changed, and no call that writes reached the platform.
  EXPECT_TRUE(same_nodes(dry.nodes, before));
  for (const CallRecord& call : dry.calls) {
    EXPECT_NE(call.kind, CallKind::kCreate) << call.name;
    EXPECT_NE(call.kind, CallKind::kWrite);
    EXPECT_NE(call.kind, CallKind::kMakeDirectory) << call.name;
    if (call.kind == CallKind::kOpen) {
      EXPECT_EQ(call.access, kAccessRead) << call.name;
    }
  }

  // Every directory and file the run made or wrote, and only those.
  const Report report = parse_report(rest.substr(sizeof kDryRunHead - 1));
  std::map<std::string, std::string> changed;
  for (const auto& [key, node] : real.nodes) {
    auto old = before.find(key);
    if (old == before.end() || old->second.bytes != node.bytes)
      changed[key] = node.directory ? "<dir>" : node.bytes;
  }
  std::map<std::string, std::string> reported;
  for (const std::string& d : report.directories) {
    reported[name_key(d)] = "<dir>";
    EXPECT_TRUE(has_directory(real.nodes, d)) << d;
  }
  for (const Written& w : report.files) {
    const std::string key = name_key(w.name);
    ASSERT_TRUE(has_file(real.nodes, w.name)) << w.name;
    EXPECT_EQ(file_bytes(real.nodes, w.name).size(), w.size) << w.name;
    auto old = before.find(key);
    if (w.replaced < 0) {
      EXPECT_TRUE(old == before.end()) << w.name << " existed";
    } else {
      ASSERT_TRUE(old != before.end()) << w.name;
      EXPECT_EQ(old->second.bytes.size(), static_cast<size_t>(w.replaced));
    }
    // A file rewritten with the bytes it had is reported, not changed.
    if (old == before.end() || old->second.bytes != file_bytes(real.nodes, key))
      reported[key] = file_bytes(real.nodes, key);
  }
  EXPECT_EQ(reported, changed);

  // The totals: the growth of every file, and no free space to tell of.
  size_t added = 0;
  for (const Written& w : report.files)
    if (static_cast<long>(w.size) > w.replaced)
      added += w.size - static_cast<size_t>(w.replaced < 0 ? 0 : w.replaced);
  EXPECT_NE(report.totals.find("It would add " + std::to_string(added) +
                               " bytes to the file system that holds "),
            std::string::npos)
      << report.totals;
  EXPECT_NE(report.totals.find("whose free space is not known."),
            std::string::npos)
      << report.totals;
}

INSTANTIATE_TEST_SUITE_P(Installations, DryRunTable,
                         ::testing::ValuesIn(kCases),
                         [](const auto& param_info) {
                           std::string name = param_info.param.name;
                           for (char& ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch)))
                               ch = '_';
                           return name;
                         });

// A disk too small for the outputs: the real run stops at DISK FULL!!!, the
// dry run says beforehand that they would not fit.
TEST(DryRun, SaysWhenTheOutputsWouldNotFit) {
  const Nodes before = sample();
  MemoryPlatform probe;
  memory_platform_init(probe);
  probe.nodes = before;
  const int64_t capacity = disk_used(probe) + 4000;
  const std::string keys = "V12\ry\r" + kAllYes;
  const Outcome real = run(before, keys, false, capacity);
  ASSERT_NE(real.transcript.find("DISK FULL!!!"), std::string::npos);
  const Outcome dry = run(before, keys, true, capacity);
  const size_t report_at = dry.transcript.find(kDryRunHead);
  ASSERT_NE(report_at, std::string::npos);
  EXPECT_EQ(dry.transcript.substr(0, report_at).find("DISK FULL!!!"),
            std::string::npos);
  EXPECT_EQ(dry.exit_code, 0);
  EXPECT_TRUE(same_nodes(dry.nodes, before));
  EXPECT_NE(dry.transcript.find("to the file system that holds V12\\, which "
                                "has 4000 bytes free.\r\nThey would not fit"),
            std::string::npos)
      << dry.transcript;
}

// Only the output that the run reads back is held; a large one is counted.
TEST(DryRun, CountsALargeCopyAndHoldsWhatIsReadBack) {
  Nodes before = sample();
  {
    MemoryPlatform mp;
    memory_platform_init(mp);
    mp.nodes = before;
    add_file(mp, "SYSOP.LOG", std::string(3 << 20, 'L'));
    before = mp.nodes;
  }
  const std::string keys = "V12\ry\r" + kAllYes;
  const Outcome real = run(before, keys, false);
  const Outcome dry = run(before, keys, true);
  EXPECT_EQ(dry.transcript.substr(0, real.transcript.size()), real.transcript);
  EXPECT_NE(dry.transcript.find("  write V12\\PELK.LOG (3145728 bytes, new)"),
            std::string::npos);
  EXPECT_EQ(dry.errors, real.errors);
}

// Whatever call of the host fails, once or from then on, the dry run writes
// nothing, ends with its report and leaves no handle of the host open.
TEST(DryRun, EveryFailingHostCallStillWritesNothing) {
  MemoryPlatform start;
  memory_platform_init(start);
  start.nodes = sample();
  add_file(start, "V12\\V11PELK.INI", kOldIni);
  const Nodes before = start.nodes;
  for (const std::string& keys : {"V12\r" + kAllYes, "NEW\ry\r" + kAllYes}) {
    uint32_t clean_calls = 0;
    for (uint32_t fail = 0; fail == 0 || fail <= clean_calls; ++fail) {
      for (bool from_then_on : {false, true}) {
        if (fail == 0 && from_then_on) continue;
        MemoryPlatform mp;
        memory_platform_init(mp);
        mp.nodes = before;
        mp.keys = keys;
        FaultInjector faults;
        fault_injector_init(faults, &mp.base);
        faults.fail_call = fail;
        faults.from_then_on = from_then_on;
        auto c = std::make_unique<Converter>();
        c->platform = &faults.base;
        const int code = run_until_exit(mp, [&] {
          const int returned = run_converter(*c, "--dry-run");
          c->platform->exit(c->platform, returned);
        });
        if (fail == 0) clean_calls = faults.calls_seen;
        const std::string at = keys.substr(0, 3) + " call " +
                               std::to_string(fail) +
                               (from_then_on ? " on" : " once");
        EXPECT_TRUE(same_nodes(mp.nodes, before)) << at;
        EXPECT_NE(mp.transcript.find(kDryRunHead), std::string::npos) << at;
        EXPECT_TRUE(code == 0 || code == 1) << at << ": " << code;
        if (code == 0) {
          EXPECT_EQ(open_handle_count(mp), 0) << at;
        }
      }
    }
    EXPECT_GT(clean_calls, 100u);
  }
}

// The word alone, with blanks or tabs around it, as the help words.
TEST(DryRun, OnlyTheWholeWordStartsIt) {
  const std::string keys = "V12\ry\r" + kAllYes;
  for (const char* line : {"--dry-run", "  --dry-run ", "\t--dry-run\t"}) {
    const Outcome dry = run_with(sample(), keys, line);
    EXPECT_NE(dry.transcript.find(kDryRunHead), std::string::npos) << line;
    EXPECT_TRUE(same_nodes(dry.nodes, sample())) << line;
  }
  for (const char* line : {"--dry-run x", "--dry-runx", "--DRY-RUN", "-n"}) {
    const Outcome other = run_with(sample(), keys, line);
    EXPECT_EQ(other.transcript.find(kDryRunHead), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace pelk::test
