// The keys that answer the steps' questions, built from the driver's step
// order, for the tests and for scripted runs: a step added to the order is
// answered without a change here.
#pragma once

#include <iterator>
#include <string>
#include <vector>

#include "steps/steps.h"

namespace pelk {

// Whether the modem step asks its question: only when PELKMDM.BBS is there.
enum class ModemFile { kPresent, kMissing };

// Every step, in the driver's order.
inline std::vector<Step> all_steps() {
  return std::vector<Step>(std::begin(kStepOrder), std::end(kStepOrder));
}

// One answer per step, in the driver's order, from first (nullptr: the first
// step) up to, not including, stop (nullptr: to the end): "y\r" to the steps
// in yes, "n\r" to the others. The batch-file step, when taken, is followed
// by batch, the keys typed at its name prompt.
inline std::string answers_between(Step first, Step stop,
                                   const std::vector<Step>& yes,
                                   const std::string& batch, ModemFile modem) {
  std::string keys;
  bool started = first == nullptr;
  for (const Step step : kStepOrder) {
    if (step == stop) break;
    started = started || step == first;
    if (!started) continue;
    if (step == convert_modem_line && modem == ModemFile::kMissing) continue;
    bool taken = false;
    for (const Step s : yes) taken = taken || s == step;
    keys += taken ? "y\r" : "n\r";
    if (taken && step == convert_batch_file) keys += batch;
  }
  return keys;
}

// Every step: y to those in yes, n to the rest.
inline std::string step_answers(const std::vector<Step>& yes,
                                const std::string& batch = "pelk\r",
                                ModemFile modem = ModemFile::kPresent) {
  return answers_between(nullptr, nullptr, yes, batch, modem);
}

// Every step answered y.
inline std::string every_step_answers(const std::string& batch = "pelk\r",
                                      ModemFile modem = ModemFile::kPresent) {
  return step_answers(all_steps(), batch, modem);
}

// The steps before stop, which is left for the caller to answer.
inline std::string answers_before(Step stop, const std::vector<Step>& yes = {},
                                  const std::string& batch = "pelk\r",
                                  ModemFile modem = ModemFile::kPresent) {
  return answers_between(nullptr, stop, yes, batch, modem);
}

// The steps after the first one, which the caller has answered.
inline std::string answers_after_the_first(
    const std::vector<Step>& yes = {}, const std::string& batch = "pelk\r",
    ModemFile modem = ModemFile::kPresent) {
  return answers_between(kStepOrder[1], nullptr, yes, batch, modem);
}

}  // namespace pelk
