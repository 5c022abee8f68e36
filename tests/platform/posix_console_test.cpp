// The host's console, run in a child process: through pipes (bytes exactly as
// they are) and at a pseudo-terminal (raw modes, key sequences, signal keys,
// modes put back at exit and on a fatal signal).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace pelk {
namespace {

// Reads what arrives on fd within timeout_ms of quiet, up to at least `want`
// bytes when want > 0.
std::string drain(int fd, int timeout_ms, size_t want = 0) {
  std::string got;
  for (;;) {
    pollfd waiting = {fd, POLLIN, 0};
    if (poll(&waiting, 1, timeout_ms) <= 0) return got;
    char chunk[4096];
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n <= 0) return got;
    got.append(chunk, n);
    if (want > 0 && got.size() >= want) return got;
  }
}

void send(int fd, const std::string& bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()),
            static_cast<ssize_t>(bytes.size()));
}

// The status of a child that must end within a few seconds.
int wait_for(pid_t pid) {
  for (int tries = 0; tries < 500; ++tries) {
    int status;
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  int status;
  waitpid(pid, &status, 0);
  ADD_FAILURE() << "child did not end";
  return status;
}

// Runs body in a child; the child never returns into the test runner.
pid_t spawn(const std::function<void()>& body) {
  std::fflush(nullptr);  // or the child's exit writes the runner's output
  const pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(99);
  }
  return pid;
}

TEST(PosixConsolePiped, BytesPassUntouchedAndOutputIsFlushedAtEachKeyRead) {
  int in[2], out[2], err[2], hold[2];
  ASSERT_EQ(pipe(in) | pipe(out) | pipe(err) | pipe(hold), 0);
  const pid_t pid = spawn([&] {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1], hold[1]})
      close(fd);
    Platform* p = host_platform();
    // More than one buffer's worth, then work without reading a key.
    for (int i = 0; i < 10000; ++i)
      p->console_out(p, static_cast<uint8_t>('a' + i % 26), i % 2 != 0);
    char go;
    if (read(hold[0], &go, 1) != 1) _exit(98);
    for (char c : std::string("\r\n\x1b[A\x00\xff>", 8))
      p->console_out(p, c, 0);
    std::string keys;
    for (int key; (key = p->key_in(p)) >= 0;) keys += static_cast<char>(key);
    if (p->key_in(p) != -1) _exit(97);
    p->error_out(p, "Pelk: end of input\r\n");
    for (char c : keys) p->console_out(p, c, true);
    p->exit(p, 7);
  });
  for (int fd : {in[0], out[1], err[1], hold[0]}) close(fd);

  std::string expected;
  for (int i = 0; i < 10000; ++i) expected += static_cast<char>('a' + i % 26);
  // A full buffer goes out while the program works.
  const std::string early = drain(out[0], 2000, 8192);
  EXPECT_GE(early.size(), 8192u);
  EXPECT_EQ(early, expected.substr(0, early.size()));
  send(hold[1], "g");
  // Everything so far is shown before the program waits for the first key.
  std::string shown = early + drain(out[0], 2000, 10008 - early.size());
  EXPECT_EQ(shown, expected + std::string("\r\n\x1b[A\x00\xff>", 8));
  // Piped, the terminal's quit key Ctrl-\ is a key like any other.
  const std::string keys("\x1b[A\r\n\x03\x13\x1c\x00\x7f\xff", 11);
  send(in[1], keys);
  close(in[1]);
  shown += drain(out[0], 2000);
  EXPECT_EQ(
      shown.substr(shown.size() < keys.size() ? 0 : shown.size() - keys.size()),
      keys);
  EXPECT_EQ(drain(err[0], 2000), "Pelk: end of input\r\n");
  const int status = wait_for(pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
  for (int fd : {out[0], err[0], hold[1]}) close(fd);
}

// While the program works, each line reaches the pipe as it ends (CR LF);
// a fatal signal then writes out the line in progress before the program
// ends by that signal.
TEST(PosixConsolePiped, LinesGoOutAsTheyEndAndAFatalSignalWritesTheRest) {
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    int in[2], out[2], hold[2], working[2];
    ASSERT_EQ(pipe(in) | pipe(out) | pipe(hold) | pipe(working), 0);
    const pid_t pid = spawn([&] {
      dup2(in[0], 0);
      dup2(out[1], 1);
      for (int fd : {in[0], in[1], out[0], out[1], hold[1], working[0]})
        close(fd);
      Platform* p = host_platform();
      if (p->key_in(p) != 'k') _exit(98);
      for (char c : std::string("Copying a to b: complete\r\nCopying c"))
        p->console_out(p, static_cast<uint8_t>(c), true);
      char go = 'w';
      if (write(working[1], &go, 1) != 1) _exit(97);
      if (read(hold[0], &go, 1) != 1) _exit(96);  // works until killed
      _exit(95);
    });
    for (int fd : {in[0], out[1], hold[0], working[1]}) close(fd);
    send(in[1], "k");
    ASSERT_EQ(drain(working[0], 2000, 1), "w");
    // The child waits on hold: what has arrived was written while it works.
    EXPECT_EQ(drain(out[0], 200), "Copying a to b: complete\r\n");
    kill(pid, signal_number);
    const int status = wait_for(pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number)
        << status;
    EXPECT_EQ(drain(out[0], 2000), "Copying c");
    for (int fd : {in[1], out[0], hold[1], working[0]}) close(fd);
  }
}

// A child whose standard input and output are the slave of a fresh
// pseudo-terminal. It reports every key code through a pipe; after 'w' it
// works (waits on another pipe) and after 'q' it exits with code 5.
class PosixConsoleTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slave_name = ptsname(master);
    slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    int report_ends[2], work_ends[2];
    ASSERT_EQ(pipe(report_ends) | pipe(work_ends), 0);
    child = spawn([&] {
      setsid();
      const int tty = open(slave_name.c_str(), O_RDWR);  // controlling tty
      dup2(tty, 0);
      dup2(tty, 1);
      for (int fd : {tty, master, slave, report_ends[0], work_ends[1]})
        close(fd);
      const rlimit no_core = {0, 0};
      setrlimit(RLIMIT_CORE, &no_core);  // SIGQUIT would dump one
      Platform* p = host_platform();
      for (;;) {
        const int key = p->key_in(p);
        const uint8_t code[2] = {static_cast<uint8_t>(key & 0xFF),
                                 static_cast<uint8_t>(key < 0)};
        if (write(report_ends[1], code, 2) != 2) _exit(96);
        if (key == 'w') {
          char go;
          if (read(work_ends[0], &go, 1) != 1) _exit(95);
        }
        if (key == 'q' || key < 0) p->exit(p, 5);
      }
    });
    close(report_ends[1]);
    close(work_ends[0]);
    reports = report_ends[0];
    work = work_ends[1];
    // Keys typed before the first key read would be echoed.
    ASSERT_TRUE(awaiting_key());
  }

  void TearDown() override {
    if (child > 0 && waitpid(child, nullptr, WNOHANG) == 0) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
    for (int fd : {master, slave, reports, work})
      if (fd >= 0) close(fd);
  }

  // The codes the child reports for what is typed, -1 for end of input.
  // Between two key reads the child has the signal keys on, so keys are
  // typed only once it awaits the next one, as an operator at a prompt does.
  std::vector<int> codes_for(const std::string& typed, size_t count) {
    if (!typed.empty()) {
      EXPECT_TRUE(awaiting_key());
    }
    send(master, typed);
    const std::string got = drain(reports, 2000, 2 * count);
    std::vector<int> codes;
    for (size_t i = 0; i + 1 < got.size(); i += 2)
      codes.push_back(got[i + 1] ? -1 : static_cast<uint8_t>(got[i]));
    return codes;
  }

  termios now() {
    termios modes;
    EXPECT_EQ(tcgetattr(slave, &modes), 0);
    return modes;
  }

  // True once the child awaits a key with the signal keys off.
  bool awaiting_key() {
    for (int tries = 0; tries < 200; ++tries) {
      if (!(now().c_lflag & ISIG)) return true;
      usleep(10000);
    }
    return false;
  }

  void expect_modes_as_before() {
    const termios after = now();
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    for (int i = 0; i < NCCS; ++i)
      EXPECT_EQ(after.c_cc[i], before.c_cc[i]) << "c_cc " << i;
  }

  int master = -1, slave = -1, reports = -1, work = -1;
  pid_t child = -1;
  termios before;
};

TEST_F(PosixConsoleTerminal, KeysArriveRawAndKeySequencesAsOneCode) {
  struct Case {
    std::string typed;
    std::vector<int> codes;
  } cases[] = {
      {"a", {'a'}},
      {"\r", {13}},    // no CR to LF translation
      {"\x13", {19}},  // no flow control
      {"\x03", {3}},   // no signal while a key is awaited
      {"\x1a\x16", {26, 22}},
      {"\x7f", {127}},
      {"\x1b[C", {4}},  // right arrow recalls
      {"\x1b[D", {8}},  // left arrow erases
      {"\x1bOC\x1bOD", {4, 8}},
      {"\x1b[A", {0}},
      {"\x1b[15~", {0}},
      {"\x1bOP", {0}},
      {"\x1b[1;5C", {0}},
      {"\x1b[[A", {0}},
      {"\x1b[A\x1b[Bz", {0, 0, 'z'}},
      {"\x1bx", {27, 'x'}},  // ESC followed by a plain key
      {"\xe9", {0xe9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(codes_for(c.typed, c.codes.size()), c.codes);
  }
  // A lone ESC, with nothing behind it for a while, is ESC.
  EXPECT_EQ(codes_for("\x1b", 1), std::vector<int>{27});
  usleep(200000);
  EXPECT_EQ(codes_for("[", 1), std::vector<int>{'['});

  ASSERT_TRUE(awaiting_key());
  const termios waiting = now();
  EXPECT_EQ(waiting.c_lflag & (ECHO | ICANON | ISIG), 0u);
  EXPECT_EQ(waiting.c_iflag & (ICRNL | IXON), 0u);
  EXPECT_NE(waiting.c_oflag & OPOST, 0u);
  EXPECT_EQ(drain(master, 200), "");  // nothing was echoed

  EXPECT_EQ(codes_for("w", 1), std::vector<int>{'w'});
  const termios working = now();
  EXPECT_NE(working.c_lflag & ISIG, 0u);
  EXPECT_EQ(working.c_lflag & (ECHO | ICANON), 0u);
  send(master, "typed ahead");
  send(work, "g");
  EXPECT_EQ(codes_for("", 11).size(), 11u);
  EXPECT_EQ(drain(master, 200), "");

  EXPECT_EQ(codes_for("q", 1), std::vector<int>{'q'});
  const int status = wait_for(child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 5) << status;
  expect_modes_as_before();
}

TEST_F(PosixConsoleTerminal, CtrlCWhileWorkingEndsTheProgramWithModesBack) {
  EXPECT_EQ(codes_for("w", 1), std::vector<int>{'w'});
  send(master, "\x03");
  const int status = wait_for(child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  expect_modes_as_before();
}

// The terminal's quit key, typed at a prompt, ends the program on the spot
// as the break key does while it works: modes back, CR LF, ended by SIGINT.
TEST_F(PosixConsoleTerminal, QuitKeyAtAPromptEndsTheProgramAsTheBreakKey) {
  EXPECT_EQ(codes_for("a", 1), std::vector<int>{'a'});
  ASSERT_TRUE(awaiting_key());
  send(master, "\x1c");
  const int status = wait_for(child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_EQ(drain(master, 500), "\r\r\n");  // CR LF; ONLCR adds a CR
  EXPECT_EQ(drain(reports, 200), "");       // no code was given for it
  expect_modes_as_before();
}

TEST_F(PosixConsoleTerminal, FatalSignalWhileAwaitingAKeyPutsModesBack) {
  for (int signal_number : {SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(signal_number);
    if (signal_number != SIGTERM) {
      TearDown();
      SetUp();
    }
    EXPECT_EQ(codes_for("a", 1), std::vector<int>{'a'});
    ASSERT_TRUE(awaiting_key());
    kill(child, signal_number);
    const int status = wait_for(child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number)
        << status;
    expect_modes_as_before();
  }
}

}  // namespace
}  // namespace pelk
