// What a run with an injected fault must show, judged against the clean run
// of the same key script. The rules are written out in fault_rules.cpp.
#pragma once

#include <string>
#include <vector>

#include "faults/fault_run.h"

namespace pelk::test::faults {

// The clean run: exit code 0, nothing reported, every handle closed, the
// sources unchanged. Gives one text per problem.
std::vector<std::string> check_clean_run(const RunOutcome& clean);

// A run with the fault injected. Gives one text per problem; empty when the
// run behaved as the rules say.
std::vector<std::string> check_faulted_run(const Scenario& scenario,
                                           const RunOutcome& clean,
                                           const RunOutcome& faulted,
                                           const Fault& fault);

// Source files and directories that are missing or changed afterwards.
std::vector<std::string> changed_sources(const FileSystem& after);

}  // namespace pelk::test::faults
