// The rules for a run in which call N, or every call from N on, fails.
//
// 1. No crash and no sanitizer report (the suite runs under ASan and UBSan),
//    and every source file and directory byte for byte as before.
// 2. A run that returns ends with exit code 3 when its transcript carries a
//    step's failure message ("Can't write <prefix><NAME>!", "Disk Full!",
//    "can't create the new file?") or its error channel a line, and with 0
//    otherwise. Or it ends with 1 right after "DISK FULL!!!"
//    (CALLER.SYS); or with 1 at the end of the key script ("Pelk: end of
//    input" on the error channel, nothing else) when a dialogue call failed
//    (rule 5). A run that returns, or stops on "DISK FULL!!!", has closed
//    every handle.
// 3. An output file of the clean run that comes out different, or is
//    missing, carries its report in the transcript:
//      CALLER.SYS                  "DISK FULL!!!"
//      PELKV12.BAT, V11PELK.INI    also "Can't convert "PELK.BAT" onto
//                                  itself": the batch file was refused
//      PELK.SYS, V11AREAS.INI, V11EVENTS.INI, PELKV12.BAT, V11PELK.INI
//                                  "Can't write <prefix><NAME>!"
//      a copy                      "Disk Full!" or "can't create the new
//                                  file?" on its own "Copying" line, or on
//                                  an earlier one (the step stopped there)
//    After "DISK FULL!!!" the program has ended, so the outputs of the later
//    steps are missing by rule. An unreported output is never passed off as
//    done: a closing line over a short file is a failure of this rule.
// 4. A failing input is not a failing write: it changes an output without a
//    write report, the way a missing or short input does.
//    - A failed open of an input (access 0) is a missing input. Steps that
//      say so must say so: "Can't find SYSTEM.BBS? which contains the info",
//      "v11's USER.BBS doesn't exist, skipping this step", "Can't find
//      SCHED.BBS, skipping this step.", ""MAIL.SYS" is missing or damaged",
//      "Can't find your batch file "PELK.BAT"" (the key script then gives
//      an empty name, which ends that step), "original doesn't exist,
//      skipping it". The rest skip in silence: an area file SYSTEMn.BBS, a
//      DIR.BBS (its line takes the "No ... description!" text), PELKMDM.BBS
//      (its step does not show).
//    - A failed read or seek of an input ends that input early, exactly as
//      a shorter file would: the platform gives a short count for both.
//    Which outputs each input feeds: SYSTEM.BBS -> PELK.SYS and
//    V11AREAS.INI; SYSTEMn.BBS and DIR.BBS -> V11AREAS.INI; USER.BBS ->
//    CALLER.SYS; SCHED.BBS -> V11EVENTS.INI; the batch file -> PELKV12.BAT
//    and V11PELK.INI; PELKMDM.BBS and MAIL.SYS -> V11PELK.INI; a copy's
//    source -> that copy. An output changed this way must still be well
//    formed (output_shapes.h). V11PELK.INI, read back by the append
//    protocol, is an output and not an input: no failure while it is read
//    or opened again may cost the lines already in it without a report.
// 5. Dialogue calls: the directory test (attributes) and making the
//    directory (mkdir). Their failure shows in the directory dialogue, which
//    asks again ("Subdirectory doesn't exist, create it now", "Can't create
//    it!"); the fixed key script then runs out of step with the questions
//    and the output goes elsewhere, so only rules 1 and 2 hold.
// 6. A call failing once never brings a report for an output that came out
//    as in the clean run. (A failed platform close after the last bytes were
//    written out loses nothing. A failed same_file cannot tell whether two
//    names are one file, so the step refuses the batch file or the copy and
//    says so, as it would for the same file.)
// 7. No output file appears that the clean run did not make.
// 8. The lock of the output directory, taken right after the dialogue: when
//    another converter holds it, the run returns exit code 1 before the
//    first step, with the host's line on the error channel, every handle
//    closed and no output made; the transcript is the clean one up to the
//    first step's header.
#include "faults/fault_rules.h"

#include <algorithm>
#include <set>

#include "faults/output_shapes.h"
#include "test_helpers.h"

namespace pelk::test::faults {

namespace {

const char kEndOfInput[] = "Pelk: end of input\r\n";
const char kDiskFull[] = "DISK FULL!!!\r\n";
const std::string kBatchFile = "PELK.BAT";  // the name the scripts give

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The append protocol asks for V11PELK.INI's attributes too; every other
// attributes call is the directory test.
bool is_dialogue_call(const Call& call) {
  const CallKind kind = call.record.kind;
  return (kind == CallKind::kAttributes || kind == CallKind::kMakeDirectory) &&
         base_name(call.file) != "V11PELK.INI";
}

// The output files of a run: files that are not sources.
std::set<std::string> outputs_of(const FileSystem& nodes) {
  std::set<std::string> keys;
  const FileSystem& sample = sample_installation();
  for (const auto& [key, node] : nodes)
    if (!node.directory && sample.count(key) == 0) keys.insert(key);
  return keys;
}

// Index of the first recorded call of kind on file; calls.size() if none.
size_t first_call(const std::vector<Call>& calls, CallKind kind,
                  const std::string& file) {
  for (size_t i = 0; i < calls.size(); ++i)
    if (calls[i].record.kind == kind && calls[i].file == file) return i;
  return calls.size();
}

// SYSTEM.BBS or SYSTEMn.BBS.
bool is_area_file(const std::string& key) {
  const std::string head = "SYSTEM", tail = ".BBS";
  if (key.size() < head.size() + tail.size() || key.rfind(head, 0) != 0 ||
      key.compare(key.size() - tail.size(), tail.size(), tail) != 0)
    return false;
  for (size_t i = head.size(); i < key.size() - tail.size(); ++i)
    if (key[i] < '0' || key[i] > '9') return false;
  return true;
}

// The message a failed open of an input must leave, "" for a silent skip;
// nullptr when the file feeds not this output.
const char* missing_input_message(const std::string& output,
                                  const std::string& input,
                                  const std::string& copy_source) {
  const std::string out = base_name(output);
  if (out == "PELK.SYS" && input == "SYSTEM.BBS")
    return "Can't find SYSTEM.BBS? which contains the info\r\n"
           "mentioned above.\r\n\r\n\r\n";
  if (out == "CALLER.SYS" && input == "USER.BBS")
    return "v11's USER.BBS doesn't exist, skipping this step\r\n";
  if (out == "V11AREAS.INI" &&
      (is_area_file(input) || base_name(input) == "DIR.BBS"))
    return "";
  if (out == "V11EVENTS.INI" && input == "SCHED.BBS")
    return "Can't find SCHED.BBS, skipping this step.\r\n\r\n";
  if ((out == "PELKV12.BAT" || out == "V11PELK.INI") && input == kBatchFile)
    return "Can't find your batch file \"PELK.BAT\"\r\n";
  if (out == "V11PELK.INI" && input == "PELKMDM.BBS") return "";
  if (out == "V11PELK.INI" && input == "MAIL.SYS")
    return "\"MAIL.SYS\" is missing or damaged\r\n\r\n";
  if (!copy_source.empty() && input == copy_source)
    return "original doesn't exist, skipping it";
  return nullptr;
}

struct Judge {
  const Scenario& scenario;
  const RunOutcome& clean;
  const RunOutcome& faulted;
  std::vector<Call> failed;  // the calls that were made to fail
  std::vector<CopyLine> clean_copies, copies;
  std::vector<std::string> problems;

  std::vector<Call> clean_calls;

  // The prefix as the double keys names: "" or "V12/".
  std::string prefix_key() const {
    const std::string key = file_key(std::string(scenario.prefix) + "X");
    return key.substr(0, key.size() - 1);
  }

  bool copy_says_missing(const std::string& output) const {
    for (const CopyLine& line : copies)
      if (line.destination_key == output &&
          line.outcome == "original doesn't exist, skipping it")
        return true;
    return false;
  }

  std::string copy_source_of(const std::string& output) const {
    for (const CopyLine& line : clean_copies)
      if (line.destination_key == output) return line.source_key;
    return "";
  }

  bool reported(const std::string& output) const {
    const std::string base = base_name(output);
    const std::string& t = faulted.transcript;
    if (base == "CALLER.SYS") return contains(t, kDiskFull);
    if ((base == "PELKV12.BAT" || base == "V11PELK.INI") &&
        contains(t, "Can't convert \"" + kBatchFile + "\" onto itself\r\n"))
      return true;
    if (reports_cant_write(base))
      return contains(
          t, "Can't write " + std::string(scenario.prefix) + base + "!\r\n");
    bool own_line = false;
    for (const CopyLine& line : copies) {
      if (line.destination_key == output) {
        own_line = true;
        if (stops_the_copies(line.outcome)) return true;
      }
    }
    if (own_line) return false;
    for (const CopyLine& line : copies)
      if (stops_the_copies(line.outcome)) return true;
    return false;
  }

  // A failed input call that accounts for the output's change (rule 4).
  bool input_failure_explains(const std::string& output) const {
    const std::string source = copy_source_of(output);
    for (const Call& call : failed) {
      const CallKind kind = call.record.kind;
      const bool input_open =
          kind == CallKind::kOpen && call.record.access == kAccessRead;
      if (!input_open && kind != CallKind::kRead && kind != CallKind::kSeek)
        continue;
      if (sample_installation().count(call.file) == 0) continue;
      const char* message = missing_input_message(output, call.file, source);
      if (message == nullptr) continue;
      if (*message == '\0') return true;
      if (!input_open && call.file != "MAIL.SYS") return true;
      if (call.file == source) {
        if (copy_says_missing(output)) return true;
      } else if (contains(faulted.transcript, message)) {
        return true;
      }
    }
    return false;
  }

  void judge_output(const std::string& key, bool disk_full_end) {
    auto clean_it = clean.nodes.find(key);
    auto it = faulted.nodes.find(key);
    const bool exists = it != faulted.nodes.end() && !it->second.directory;
    if (exists && it->second.bytes == clean_it->second.bytes) return;
    if (reported(key)) return;
    if (!exists && disk_full_end &&
        first_call(clean_calls, CallKind::kCreate, key) >
            first_call(clean_calls, CallKind::kCreate,
                       prefix_key() + "CALLER.SYS"))
      return;  // a later step: the program ended before it
    if (!input_failure_explains(key)) {
      problems.push_back(
          key + (exists ? " differs from the clean run" : " is missing") +
          " and nothing reports it");
      return;
    }
    if (!exists) return;
    auto source = sample_installation().find(copy_source_of(key));
    const std::string problem = shape_problem(
        key, it->second.bytes,
        source == sample_installation().end() ? "" : source->second.bytes);
    if (!problem.empty())
      problems.push_back("unreported and malformed: " + problem);
  }

  // Rule 6: every report names an output that did change.
  void judge_reports() {
    std::vector<std::string> named;
    if (contains(faulted.transcript, kDiskFull))
      named.push_back(prefix_key() + "CALLER.SYS");
    for (const char* base : {"PELK.SYS", "V11AREAS.INI", "V11EVENTS.INI",
                             "PELKV12.BAT", "V11PELK.INI"})
      if (contains(
              faulted.transcript,
              "Can't write " + std::string(scenario.prefix) + base + "!\r\n"))
        named.push_back(prefix_key() + base);
    // A copy refused because it may be its own source names no output.
    for (const CopyLine& line : copies)
      if (stops_the_copies(line.outcome) &&
          line.destination_key != line.source_key)
        named.push_back(line.destination_key);
    for (const std::string& key : named) {
      auto a = clean.nodes.find(key);
      auto b = faulted.nodes.find(key);
      if (a != clean.nodes.end() && b != faulted.nodes.end() &&
          a->second.bytes == b->second.bytes)
        problems.push_back("reports a failure, but " + key +
                           " came out as in the clean run");
    }
  }
};

}  // namespace

std::vector<std::string> changed_sources(const FileSystem& after) {
  std::vector<std::string> changed;
  for (const auto& [key, node] : sample_installation()) {
    auto it = after.find(key);
    if (it == after.end())
      changed.push_back("source " + key + " is gone");
    else if (it->second.directory != node.directory ||
             it->second.bytes != node.bytes)
      changed.push_back("source " + key + " changed");
  }
  return changed;
}

std::vector<std::string> check_clean_run(const RunOutcome& clean) {
  std::vector<std::string> problems = changed_sources(clean.nodes);
  if (clean.exited || clean.exit_code != 0)
    problems.push_back("exit code " + std::to_string(clean.exit_code));
  if (!clean.errors.empty()) problems.push_back("error output " + clean.errors);
  if (clean.open_handles != 0) problems.push_back("handles left open");
  if (clean.call_count != clean.calls.size())  // record N is call N
    problems.push_back("recorded " + std::to_string(clean.calls.size()) +
                       " calls of " + std::to_string(clean.call_count));
  for (const char* report : {"Can't", "DISK FULL", "Disk Full", "can't"})
    if (contains(clean.transcript, report))
      problems.push_back(std::string("reports \"") + report + "\"");
  for (const std::string& key : outputs_of(clean.nodes)) {
    const std::string problem = shape_problem(key, clean.nodes.at(key).bytes,
                                              clean.nodes.at(key).bytes);
    if (!problem.empty()) problems.push_back(problem);
  }
  return problems;
}

// Rule 8; the run has not reached a step, so the others say nothing more.
// After a failed dialogue call the transcript is another one (rule 5).
void judge_refused_lock(const RunOutcome& clean, const RunOutcome& faulted,
                        bool dialogue_fault,
                        std::vector<std::string>& problems) {
  if (faulted.exited || faulted.exit_code != 1)
    problems.push_back("a refused lock ended with exit code " +
                       std::to_string(faulted.exit_code));
  if (faulted.errors.rfind("Pelk: ", 0) != 0 ||
      count_of(faulted.errors, "\r\n") != 1)
    problems.push_back("a refused lock says \"" + faulted.errors + "\"");
  const std::string before_steps =
      clean.transcript.substr(0, clean.transcript.find("\r\n+-----"));
  if (!dialogue_fault && faulted.transcript != before_steps)
    problems.push_back("a refused lock went on to \"" +
                       faulted.transcript.substr(std::min(
                           before_steps.size(), faulted.transcript.size())) +
                       "\"");
  if (contains(faulted.transcript, "+-----"))
    problems.push_back("a refused lock ran a step");
  if (!outputs_of(faulted.nodes).empty())
    problems.push_back("a refused lock made " +
                       *outputs_of(faulted.nodes).begin());
  if (faulted.open_handles != 0) problems.push_back("handles left open");
}

std::vector<std::string> check_faulted_run(const Scenario& scenario,
                                           const RunOutcome& clean,
                                           const RunOutcome& faulted,
                                           const Fault& fault) {
  Judge judge{scenario,
              clean,
              faulted,
              {},
              copy_lines(clean.transcript),
              copy_lines(faulted.transcript),
              changed_sources(faulted.nodes),
              resolve_files(clean.calls)};
  const std::vector<Call> calls = resolve_files(faulted.calls);
  const size_t last = fault.from_then_on ? calls.size() : fault.call;
  for (size_t i = fault.call - 1; i < last && i < calls.size(); ++i)
    judge.failed.push_back(calls[i]);

  bool dialogue_fault = false;  // rule 5
  bool lock_refused = false;    // rule 8
  for (const Call& call : judge.failed) {
    dialogue_fault = dialogue_fault || is_dialogue_call(call);
    lock_refused =
        lock_refused || call.record.kind == CallKind::kLockOutputDirectory;
  }
  if (lock_refused) {
    judge_refused_lock(clean, faulted, dialogue_fault, judge.problems);
    return judge.problems;
  }

  // Rule 2.
  const bool disk_full_end =
      faulted.exited && faulted.exit_code == 1 &&
      faulted.transcript.size() >= sizeof kDiskFull - 1 &&
      faulted.transcript.compare(
          faulted.transcript.size() - (sizeof kDiskFull - 1), std::string::npos,
          kDiskFull) == 0;
  const bool input_end = faulted.exited && faulted.exit_code == 1 &&
                         faulted.errors == kEndOfInput && dialogue_fault;
  const bool says_failure =
      contains(faulted.transcript, "Can't write ") ||
      contains(faulted.transcript, "Disk Full!\r\n") ||
      contains(faulted.transcript, "can't create the new file?\r\n") ||
      !faulted.errors.empty();
  const bool returned =
      !faulted.exited && faulted.exit_code == (says_failure ? 3 : 0);
  if (!returned && !disk_full_end && !input_end)
    judge.problems.push_back("ended with exit code " +
                             std::to_string(faulted.exit_code) +
                             (faulted.exited ? " through exit" : "") +
                             ", error output \"" + faulted.errors + "\"");
  if (!faulted.errors.empty() && !input_end)
    judge.problems.push_back("error output \"" + faulted.errors + "\"");
  if ((returned || disk_full_end) && faulted.open_handles != 0)
    judge.problems.push_back(std::to_string(faulted.open_handles) +
                             " handles left open");

  if (!dialogue_fault) {
    for (const std::string& key : outputs_of(clean.nodes))  // rules 3 and 4
      judge.judge_output(key, disk_full_end);
    if (!fault.from_then_on) judge.judge_reports();  // rule 6
    const std::set<std::string> expected = outputs_of(clean.nodes);
    for (const std::string& key : outputs_of(faulted.nodes))  // rule 7
      if (expected.count(key) == 0)
        judge.problems.push_back("unexpected output " + key);
  }
  return judge.problems;
}

}  // namespace pelk::test::faults
