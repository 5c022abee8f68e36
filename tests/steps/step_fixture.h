// A converter set up as the driver sets it up, for running one conversion
// step at a time: it talks to a recorder over a fault injector over the
// in-memory platform.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "doubles/fault_injector.h"
#include "doubles/memory_platform.h"
#include "doubles/recorder.h"
#include "installation.h"
#include "steps/converter.h"
#include "steps/steps.h"

namespace pelk::test {

using StepFunction = void (*)(Converter&);

class StepTest : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }

  // A fresh platform and converter, for tests that run a step repeatedly.
  void reset() {
    memory_platform_init(mp);
    fault_injector_init(faults, &mp.base);
    recorder_init(rec, &faults.base);
    c = std::make_unique<Converter>();
    c->platform = &rec.base;
    pool_init(c->pool, c->pool_storage, sizeof c->pool_storage);
    file_layer_init(c->files, c->platform);
    ASSERT_NE(file_setup(c->files, c->pool, kSlotCount), 0);
    c->output_prefix[0] = '\0';
  }

  // Adds the files of an installation description (tools/installation.h).
  void install(const std::string& description) {
    Installation installation;
    std::string error;
    ASSERT_EQ(parse_installation(description, installation, error), 0) << error;
    for (const auto& directory : installation.directories)
      add_directory(mp, directory);
    for (const auto& [name, bytes] : installation.files)
      add_file(mp, name, bytes);
  }

  // Runs the step answering its question; gives the exit code, or -1 when
  // the step returned.
  int run(StepFunction step, const std::string& answer = "y") {
    mp.keys = answer + "\r";
    return run_until_exit(mp, [&] { step(*c); });
  }

  // What the step printed after its question was answered.
  std::string after_answer() const {
    const std::string question = "[y,n]: ";
    const size_t at = mp.transcript.find(question);
    if (at == std::string::npos) return "<no question>";
    const size_t end = mp.transcript.find("\r\n", at);
    return mp.transcript.substr(end + 2);
  }

  void set_prefix(const std::string& prefix) {
    add_directory(mp, prefix);
    prefix.copy(c->output_prefix, prefix.size());
    c->output_prefix[prefix.size()] = '\0';
  }

  MemoryPlatform mp;
  FaultInjector faults;
  Recorder rec;
  std::unique_ptr<Converter> c;
};

}  // namespace pelk::test
