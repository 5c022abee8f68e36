// The host contract as GoogleTest cases, HostContract.<host>/<check>: on the
// POSIX host in a scratch directory, and on the in-memory double.
#include "contract/host_contract.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "doubles/memory_platform.h"
#include "test_helpers.h"

namespace pelk::contract {
namespace {

namespace fs = std::filesystem;

// The checks name files the DOS way; the runner's own calls need the host's.
std::string host_path(const char* name) {
  std::string path = name;
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

// ---- The POSIX host in a scratch directory ----

struct PosixRunner {
  // The scratch directory. The capture files and the key file also live in it, under names
  // starting with a dot, beside whatever a check creates there.
  std::string root;
  char old_cwd[4096] = "";
  int saved_stderr = -1;
  std::string errors;
  int saved_stdout = -1;
  std::string output;
};

// The Host must have been built by run_on_posix: the cast is unchecked, and context is a bare
// pointer to the runner on that function's stack.
PosixRunner& posix_of(Host* host) {
  return *static_cast<PosixRunner*>(host->context);
}

void posix_errors_begin(Host* host) {
  PosixRunner& runner = posix_of(host);
  const std::string file = runner.root + "/.errors";
  const int capture = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The real error channel is duplicated before dup2 replaces it; in the other order nothing would
  // be left to restore.
  runner.saved_stderr = dup(STDERR_FILENO);
  dup2(capture, STDERR_FILENO);
  // Descriptor 2 now keeps the capture file open by itself, so the first descriptor can go.
  close(capture);
}

// Restoring descriptor 2 also drops its hold on the capture file. The text is read into the runner
// before the file is removed, so the returned pointer stays good until the next call overwrites
// that string.
const char* posix_errors_end(Host* host) {
  PosixRunner& runner = posix_of(host);
  dup2(runner.saved_stderr, STDERR_FILENO);
  close(runner.saved_stderr);
  const std::string file = runner.root + "/.errors";
  runner.errors = test::read_file(file);
  fs::remove(file);
  return runner.errors.c_str();
}

void posix_output_begin(Host* host) {
  PosixRunner& runner = posix_of(host);
  const std::string file = runner.root + "/.output";
  const int capture = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  runner.saved_stdout = dup(STDOUT_FILENO);
  dup2(capture, STDOUT_FILENO);
  close(capture);
}

// Reads the file by name while descriptor 1 still writes to it, so the capture goes on and each
// call gives everything since posix_output_begin, not just what is new.
const char* posix_output_text(Host* host) {
  PosixRunner& runner = posix_of(host);
  runner.output = test::read_file(runner.root + "/.output");
  return runner.output.c_str();
}

void posix_output_end(Host* host) {
  PosixRunner& runner = posix_of(host);
  dup2(runner.saved_stdout, STDOUT_FILENO);
  close(runner.saved_stdout);
  fs::remove(runner.root + "/.output");
}

bool posix_hard_link(Host*, const char* existing, const char* name) {
  return link(host_path(existing).c_str(), host_path(name).c_str()) == 0;
}

bool posix_symbolic_link(Host*, const char* target, const char* name) {
  return symlink(host_path(target).c_str(), host_path(name).c_str()) == 0;
}

bool posix_huge_file(Host*, const char* name) {
  const std::string path = host_path(name);
  // truncate extends the empty file to 3 * 2^30 = 3221225472 bytes, past the 2 GiB limit of
  // 2147483648. The added length is a hole, which takes no disk blocks where the file system
  // supports sparse files.
  return test::write_file(path, "") &&
         truncate(path.c_str(), static_cast<off_t>(3ull << 30)) == 0;
}

// Standard input from a file holding the keys: this process's input is
// not the terminal's from then on.
bool posix_feed_keys(Host* host, const char* bytes, uint16_t count) {
  const std::string file = posix_of(host).root + "/.keys";
  // The string is built with the count, so a zero byte among the keys does not cut them short.
  if (!test::write_file(file, std::string(bytes, count))) return false;
  const int keys = open(file.c_str(), O_RDONLY);
  // Nothing puts the old standard input back. Descriptor 0 keeps the key file readable even after
  // the scratch directory has been removed.
  const bool fed = keys >= 0 && dup2(keys, STDIN_FILENO) == STDIN_FILENO;
  if (keys >= 0) close(keys);
  return fed;
}

// ---- The in-memory double ----

struct MemoryRunner {
  test::MemoryPlatform mp;
  // Where the current capture starts in the double's error text, which keeps growing. If it held
  // 40 characters at the start and holds 65 at the end, the capture is the last 25.
  size_t errors_from = 0;
  std::string errors;
  size_t output_from = 0;
  std::string output;
};

MemoryRunner& memory_of(Host* host) {
  return *static_cast<MemoryRunner*>(host->context);
}

void memory_errors_begin(Host* host) {
  memory_of(host).errors_from = memory_of(host).mp.errors.size();
}

const char* memory_errors_end(Host* host) {
  MemoryRunner& runner = memory_of(host);
  // With nothing added, the offset equals the length and substr gives an empty string. The text
  // must not shrink during a capture, as substr throws when the offset lies past the end.
  runner.errors = runner.mp.errors.substr(runner.errors_from);
  return runner.errors.c_str();
}

void memory_output_begin(Host* host) {
  memory_of(host).output_from = memory_of(host).mp.transcript.size();
}

const char* memory_output_text(Host* host) {
  MemoryRunner& runner = memory_of(host);
  runner.output = runner.mp.transcript.substr(runner.output_from);
  return runner.output.c_str();
}

// Nothing to undo: a capture here is only an offset into the transcript, and no stream was
// redirected.
void memory_output_end(Host*) {}

bool memory_feed_keys(Host* host, const char* bytes, uint16_t count) {
  // assign replaces any keys left over rather than adding to them.
  memory_of(host).mp.keys.assign(bytes, count);
  return true;
}

// ---- GoogleTest ----

// Each expectation that fails is one test failure; a skip ends the test as
// skipped, unless an expectation before it failed.
struct GtestReporter {
  Reporter base;  // first, so that a Reporter* leads back here
  std::string skipped;
};

void gtest_result(Reporter*, bool passed, const char* what,
                  const char* detail) {
  // ADD_FAILURE records the failure without returning, so the check runs on and can report
  // several.
  if (!passed)
    ADD_FAILURE() << what << (*detail ? " (" : "") << detail
                  << (*detail ? ")" : "");
}

void gtest_skip(Reporter* self, const char* why) {
  // The reason is only stored here, because GTEST_SKIP returns from the function it stands in;
  // TestBody raises it once the check has returned.
  reinterpret_cast<GtestReporter*>(self)->skipped = why;
}

enum class Subject { kPosix, kMemory };

class HostContract : public ::testing::Test {
 public:
  HostContract(Subject subject, const Check& check)
      : subject_(subject), check_(check) {}

  void TestBody() override {
    GtestReporter reporter = {{gtest_result, gtest_skip}, ""};
    if (subject_ == Subject::kPosix)
      run_on_posix(reporter.base);
    else
      run_on_memory(reporter.base);
    if (!reporter.skipped.empty() && !HasFailure())
      GTEST_SKIP() << reporter.skipped;
  }

 private:
  void run_on_posix(Reporter& reporter) {
    PosixRunner runner;
    // A writable array, since mkdtemp puts the name it made in place of the X's.
    char pattern[] = "/tmp/pelk-contract-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    runner.root = pattern;
    // Taken before chdir, as the working directory belongs to the whole process and later tests
    // need it back.
    ASSERT_NE(getcwd(runner.old_cwd, sizeof runner.old_cwd), nullptr);
    ASSERT_EQ(chdir(runner.root.c_str()), 0);
    // The POSIX host gives its descriptors as handles, and runs other
    // programs beside this one.
    Host host = {.platform = host_platform(),
                 .context = &runner,
                 .first_handle = 0,
                 .one_program_at_a_time = false,
                 .device_name = "/dev/null",
                 .errors_begin = posix_errors_begin,
                 .errors_end = posix_errors_end,
                 .make_hard_link = posix_hard_link,
                 .make_symbolic_link = posix_symbolic_link,
                 .make_huge_file = posix_huge_file,
                 .output_begin = posix_output_begin,
                 .output_text = posix_output_text,
                 .output_end = posix_output_end,
                 .feed_keys = posix_feed_keys};
    check_.run(host, reporter);
    EXPECT_EQ(chdir(runner.old_cwd), 0);
    // With an error_code, a failed cleanup neither throws nor fails the test.
    std::error_code error;
    fs::remove_all(runner.root, error);
  }

  void run_on_memory(Reporter& reporter) {
    // A new double for each test, so no state carries over from one check to the next.
    MemoryRunner runner;
    test::memory_platform_init(runner.mp);
    // The double numbers handles as DOS does, holds no other program, and
    // has no links, devices or huge files.
    Host host = {.platform = &runner.mp.base,
                 .context = &runner,
                 .first_handle = 5,
                 .one_program_at_a_time = true,
                 .errors_begin = memory_errors_begin,
                 .errors_end = memory_errors_end,
                 .output_begin = memory_output_begin,
                 .output_text = memory_output_text,
                 .output_end = memory_output_end,
                 .feed_keys = memory_feed_keys};
    check_.run(host, reporter);
  }

  Subject subject_;
  // A reference into kChecks, which lasts as long as the program.
  const Check& check_;
};

// Registered before main runs, so that the test list names every check.
const bool registered = [] {
  const struct {
    Subject subject;
    const char* name;
  } subjects[] = {{Subject::kPosix, "posix"}, {Subject::kMemory, "memory"}};
  for (const auto& subject : subjects)
    for (uint16_t i = 0; i < kCheckCount; ++i) {
      const Check& check = kChecks[i];
      // Copied for the factory below, which runs long after the local subjects array is gone;
      // check can be captured by reference because it names an element of kChecks.
      const Subject which = subject.subject;
      ::testing::RegisterTest(
          "HostContract",
          (std::string(subject.name) + "/" + check.name).c_str(), nullptr,
          nullptr, __FILE__, __LINE__, [which, &check]() -> ::testing::Test* {
            return new HostContract(which, check);
          });
    }
  // The value carries no meaning: initializing the constant is what makes the registration run.
  return true;
}();

}  // namespace
}  // namespace pelk::contract
