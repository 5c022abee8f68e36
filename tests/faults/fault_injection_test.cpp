// Fault injection at the platform boundary: the whole conversion of the
// sample installation, rerun once for every platform call of its clean run
// with that call failing, once and from then on, and with every write
// accepting only part of its bytes; on the in-memory platform, and on the
// real host in a temporary directory. What each run must show is written
// out at the top of fault_rules.cpp.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "faults/fault_rules.h"
#include "faults/fault_run.h"
#include "test_helpers.h"

namespace pelk::test::faults {
namespace {

enum class Pass { Once, FromThenOn, PartWrite };

const char* pass_name(Pass pass) {
  switch (pass) {
    case Pass::Once: return "failing once";
    case Pass::FromThenOn: return "failing from then on";
    case Pass::PartWrite: return "write accepting half";
  }
  return "";
}

constexpr size_t kProblemsShown = 25;

// Reruns the scenario for every call of its clean run that the pass fails,
// and checks each run against the clean one.
void run_pass(Pass pass, RunFunction run, const char* where,
              const Scenario& scenario) {
  {
    SCOPED_TRACE(scenario.name);
    const RunOutcome clean = run(scenario, Fault{});
    ASSERT_EQ(check_clean_run(clean), std::vector<std::string>{});

    uint32_t injected = 0, disk_full = 0, end_of_input = 0;
    std::vector<std::string> problems;
    for (uint32_t n = 1; n <= clean.calls.size(); ++n) {
      Fault fault;
      fault.call = n;
      fault.from_then_on = pass == Pass::FromThenOn;
      if (pass == Pass::PartWrite) {
        const CallRecord& call = clean.calls[n - 1];
        if (call.kind != CallKind::kWrite || call.count < 2) continue;
        fault.write_accepts = static_cast<uint16_t>(call.count / 2);
      }
      ++injected;
      const RunOutcome faulted = run(scenario, fault);
      if (faulted.exited && faulted.errors.empty()) ++disk_full;
      if (faulted.exited && !faulted.errors.empty()) ++end_of_input;
      for (const std::string& p :
           check_faulted_run(scenario, clean, faulted, fault))
        problems.push_back("call " + std::to_string(n) + " (" +
                           describe(clean.calls[n - 1]) + "): " + p);
    }
    std::printf(
        "[ faults   ] %s, %s, %s: %zu calls in the clean run, %u faults "
        "injected (%u stopped on DISK FULL!!!, %u at the end of the key "
        "script), %zu problems\n",
        where, scenario.name, pass_name(pass), clean.calls.size(), injected,
        disk_full, end_of_input, problems.size());
    EXPECT_GT(injected, 0u);
    std::string shown;
    for (size_t i = 0; i < problems.size() && i < kProblemsShown; ++i)
      shown += "  " + problems[i] + "\n";
    EXPECT_TRUE(problems.empty())
        << problems.size() << " problems " << pass_name(pass) << ":\n"
        << shown;
  }
}

// The clean runs do all the work the faults then interrupt: every kind of
// platform call occurs, every output is made, entries 9 to 13 of the copy
// step run with a subdirectory.
void check_clean_run_of(RunFunction run, const Scenario& scenario) {
  {
    SCOPED_TRACE(scenario.name);
    const RunOutcome clean = run(scenario, Fault{});
    EXPECT_EQ(check_clean_run(clean), std::vector<std::string>{});

    std::vector<CallKind> kinds = {
        CallKind::kOpen,     CallKind::kCreate,
        CallKind::kRead,     CallKind::kWrite,
        CallKind::kSeek,     CallKind::kClose,
        CallKind::kSameFile, CallKind::kLockOutputDirectory};
    if (scenario.directory != nullptr) kinds.push_back(CallKind::kAttributes);
    if (std::string(scenario.name) == "new subdirectory")
      kinds.push_back(CallKind::kMakeDirectory);
    for (CallKind kind : kinds) {
      bool seen = false;
      for (const CallRecord& call : clean.calls)
        seen = seen || call.kind == kind;
      EXPECT_TRUE(seen) << "no " << kind_name(kind) << " call";
    }

    const std::string prefix = scenario.prefix;
    for (const char* name : {"PELK.SYS", "CALLER.SYS", "V11AREAS.INI",
                             "V11EVENTS.INI", "PELKV12.BAT", "V11PELK.INI",
                             "NEWCLR1.BBS", "BULLETIN.1", "PELK.LOG"})
      EXPECT_EQ(clean.nodes.count(file_key(prefix + name)), 1u) << name;
    const bool duplicates = !prefix.empty();
    EXPECT_EQ(
        clean.transcript.find("Copying welcome1.bbs to ") != std::string::npos,
        duplicates);
    if (duplicates) {
      EXPECT_EQ(clean.nodes.at(file_key(prefix + "QUOTES.BBS")).bytes,
                sample_installation().at("QUOTES.BBS").bytes);
    }
    // "." leads back to the sources: WELCOME1.BBS and QUOTES.BBS.
    EXPECT_EQ(count_of(clean.transcript, "same file, skipping it\r\n"),
              prefix == ".\\" ? 2 : 0);
    // The modem block and the node block follow the batch file's lines.
    const std::string ini =
        clean.nodes.at(file_key(prefix + "V11PELK.INI")).bytes;
    EXPECT_LT(ini.find("Modem-type"), ini.find(";modem-string"));
    EXPECT_LT(ini.find(";modem-string"), ini.find("node 12"));
  }
}

// One test per scenario and pass, so that ctest -j spreads the passes over
// the cores: each run on the host has a temporary directory of its own.
class FaultInjection : public ::testing::TestWithParam<size_t> {
 protected:
  const Scenario& scenario() const { return scenarios()[GetParam()]; }
};
class HostFaultInjection : public FaultInjection {};

TEST_P(FaultInjection, CleanRunsCoverEveryKindOfCall) {
  check_clean_run_of(run_converter_once, scenario());
}

TEST_P(FaultInjection, EveryCallFailingOnce) {
  run_pass(Pass::Once, run_converter_once, "in memory", scenario());
}

TEST_P(FaultInjection, EveryCallFailingFromThenOn) {
  run_pass(Pass::FromThenOn, run_converter_once, "in memory", scenario());
}

TEST_P(FaultInjection, EveryWriteAcceptingHalf) {
  run_pass(Pass::PartWrite, run_converter_once, "in memory", scenario());
}

TEST_P(HostFaultInjection, CleanRunsCoverEveryKindOfCall) {
  check_clean_run_of(run_converter_on_host, scenario());
}

TEST_P(HostFaultInjection, EveryCallFailingOnce) {
  run_pass(Pass::Once, run_converter_on_host, "on the host", scenario());
}

TEST_P(HostFaultInjection, EveryCallFailingFromThenOn) {
  run_pass(Pass::FromThenOn, run_converter_on_host, "on the host", scenario());
}

TEST_P(HostFaultInjection, EveryWriteAcceptingHalf) {
  run_pass(Pass::PartWrite, run_converter_on_host, "on the host", scenario());
}

// The scenario's name as a test name: letters and digits, the rest one
// underscore.
std::string scenario_name(const ::testing::TestParamInfo<size_t>& info) {
  std::string name;
  for (const char ch : std::string(scenarios()[info.param].name))
    name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Scenario, FaultInjection,
                         ::testing::Range<size_t>(0, scenarios().size()),
                         scenario_name);
INSTANTIATE_TEST_SUITE_P(Scenario, HostFaultInjection,
                         ::testing::Range<size_t>(0, scenarios().size()),
                         scenario_name);

}  // namespace
}  // namespace pelk::test::faults
