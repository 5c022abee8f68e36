/*
 * Starts the converter as a child process on pipes and collects what it prints and how it ended.
 * run_pelkconv hands over all the keys and drains both outputs in one poll loop, while LiveRun
 * leaves the pace to the test. Both build the argument and environment arrays before the fork, so
 * the child only rearranges descriptors, changes directory and calls execve. The other types hold
 * a directory, a mount or a lock and give it up in their destructors. Trouble in the set-up is
 * mostly reported as a failure of the current test, not thrown.
 */
#include "e2e/harness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "installation.h"

extern char** environ;

namespace pelk::e2e {

namespace {

// Bounds the whole run, not one wait: the deadline is fixed once, before the poll loop.
constexpr int kTimeLimitSeconds = 60;

// Applied to inherited entries only, so a test can still pass its own PELK_DRIVE_ entry through
// extra.
bool removed_from_child_environment(const char* entry) {
  return std::strncmp(entry, "SWITCHAR=", 9) == 0 ||
         std::strncmp(entry, "PELK_DRIVE_", 11) == 0;
}

// An entry without '=' is its own name: find gives npos, and substr then takes everything.
std::string variable_name(const std::string& entry) {
  return entry.substr(0, entry.find('='));
}

std::vector<std::string> child_environment(
    const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (removed_from_child_environment(*e)) continue;
    bool replaced = false;
    // An inherited entry gives way to an extra one of the same name; otherwise the child would get
    // both, and which one counts would depend on how it looks them up.
    for (const std::string& x : extra)
      if (variable_name(x) == variable_name(*e)) replaced = true;
    if (!replaced) env.emplace_back(*e);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// The result points into texts, which must stay alive and unchanged until execve. The closing null
// is how execve finds the end.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> p;
  for (std::string& t : texts) p.push_back(t.data());
  p.push_back(nullptr);
  return p;
}

// The -1 makes a second call harmless and marks the channel as finished for the poll loop.
void close_if_open(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Standard input of the child: the pipe's end, the keys file, or nothing.
bool set_up_input(KeysVia via, int pipe_end, const std::string& keys_file) {
  // After this the child has no descriptor 0 at all, which is not the same as an empty input.
  if (via == KeysVia::kClosed) return close(0) == 0;
  if (via == KeysVia::kPipe) return dup2(pipe_end, 0) >= 0;
  const int fd = open(keys_file.c_str(), O_RDONLY);
  return fd >= 0 && dup2(fd, 0) >= 0 && close(fd) == 0;
}

}  // namespace

RunResult run_pelkconv(const std::string& dir, const std::string& keys,
                       const std::vector<std::string>& env,
                       const std::vector<std::string>& args) {
  RunOptions options;
  options.env = env;
  options.args = args;
  return run_pelkconv(dir, keys, options);
}

RunResult run_pelkconv(const std::string& dir, const std::string& keys,
                       const RunOptions& options) {
  RunResult result{"", "", -1};
  // A child that ends before taking all its keys must not kill the test.
  signal(SIGPIPE, SIG_IGN);

  TempDir io;  // the keys file, when there is one
  const std::string keys_file = io.path + "/keys";
  if (options.keys_via == KeysVia::kFile) write_file(keys_file, keys);

  // execve runs the first of these words and searches no PATH for it.
  std::vector<std::string> argv_texts = options.command_prefix;
  argv_texts.push_back(PELKCONV_BINARY);
  argv_texts.insert(argv_texts.end(), options.args.begin(), options.args.end());
  std::vector<std::string> env_texts = child_environment(options.env);
  std::vector<char*> argv = pointers(argv_texts);
  std::vector<char*> envp = pointers(env_texts);

  int in[2], out[2], err[2];
  // Close-on-exec leaves the program only its dup2 copies. If it inherited the write end of its
  // own input pipe, it would not see end of input when the test closes its end.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 ||
      pipe2(err, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return result;
  }
  pid_t pid = fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return result;
  }
  if (pid == 0) {
    // An ignored signal stays ignored across execve, so the default is restored for the program
    // under test.
    signal(SIGPIPE, SIG_DFL);
    if (dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0 ||
        !set_up_input(options.keys_via, in[0], keys_file) ||
        chdir(dir.c_str()) != 0)
      _exit(127);
    execve(argv[0], argv.data(), envp.data());
    // A failed set-up or execve shows up as exit code 127. _exit skips the exit handlers and stdio
    // buffers copied from the test process.
    _exit(127);
  }
  // The parent must drop the child's ends: while it held a write end of an output pipe, read would
  // not report the end and the loop would run into the time limit.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  int to_child = in[1], from_out = out[0], from_err = err[0];
  // A blocking write of many keys could stall the test while the child is itself stuck on a full
  // output pipe that nobody drains.
  fcntl(to_child, F_SETFL, O_NONBLOCK);

  size_t written = 0;
  if (keys.empty() || options.keys_via != KeysVia::kPipe)
    close_if_open(to_child);
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::seconds(kTimeLimitSeconds);
  bool timed_out = false;
  // Ends when both outputs are closed, not when the child exits, so what is still in the pipes is
  // collected.
  while (from_out >= 0 || from_err >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) {
      timed_out = true;
      break;
    }
    // poll skips negative descriptors and clears their revents, so closed channels can keep their
    // slots.
    pollfd fds[3] = {
        {from_out, POLLIN, 0}, {from_err, POLLIN, 0}, {to_child, POLLOUT, 0}};
    if (poll(fds, 3, static_cast<int>(left)) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    int* sources[2] = {&from_out, &from_err};
    std::string* sinks[2] = {&result.out, &result.err};
    for (int i = 0; i < 2; ++i) {
      // Takes a hang-up as well as data: read then gives 0 and the channel is closed. Testing for
      // POLLIN alone would spin on a bare hang-up.
      if (fds[i].revents == 0) continue;
      char chunk[4096];
      ssize_t n = read(*sources[i], chunk, sizeof chunk);
      if (n > 0)
        sinks[i]->append(chunk, static_cast<size_t>(n));
      else if (n == 0 || errno != EINTR)
        close_if_open(*sources[i]);
    }
    if (to_child >= 0 && fds[2].revents != 0) {
      ssize_t n = write(to_child, keys.data() + written, keys.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      // The child has gone or stopped reading: the rest of the keys is lost.
      if (n < 0 && errno != EAGAIN && errno != EINTR) written = keys.size();
      // Closing the pipe is what gives the child its end of input after the last key.
      if (written == keys.size()) close_if_open(to_child);
    }
  }
  close_if_open(to_child);
  close_if_open(from_out);
  close_if_open(from_err);
  // Must come before waitpid, which would otherwise wait for a child that hangs.
  if (timed_out) kill(pid, SIGKILL);

  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timed_out) {
    ADD_FAILURE() << "pelkconv did not end within " << kTimeLimitSeconds
                  << " s; output so far:\n"
                  << result.out;
    result.exit_code = -1;
  } else if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    // SIGKILL, number 9, gives 137.
    result.exit_code = 128 + WTERMSIG(status);
  }
  return result;
}

namespace {

constexpr int kLiveWaitMs = 10000;  // for output that the program owes

void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

LiveRun::LiveRun(const std::string& dir, const std::vector<std::string>& env) {
  std::vector<std::string> argv_texts{PELKCONV_BINARY};
  std::vector<std::string> env_texts = child_environment(env);
  std::vector<char*> argv = pointers(argv_texts);
  std::vector<char*> envp = pointers(env_texts);
  int in[2], output[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return;
  }
  // One page: the least a pipe holds.
  if (fcntl(output[1], F_SETPIPE_SZ, static_cast<int>(page_size())) < 0)
    ADD_FAILURE() << "F_SETPIPE_SZ: " << std::strerror(errno);
  pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (dup2(in[0], 0) < 0 || dup2(output[1], 1) < 0 || dup2(null, 2) < 0 ||
        chdir(dir.c_str()) != 0)
      _exit(127);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(in[0]);
  keys = in[1];
  out = output[0];
  // While the test holds this end, out does not reach its end even if the child has gone;
  // read_until then gives up by its time limit.
  out_writer = output[1];
  if (pid < 0) ADD_FAILURE() << "fork: " << std::strerror(errno);
}

LiveRun::~LiveRun() {
  // WNOHANG gives 0 only while the child still runs. If it has ended, this same call reaps it and
  // no kill is needed.
  if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  close_fd(keys);
  close_fd(out);
  close_fd(out_writer);
}

void LiveRun::send(const std::string& bytes) {
  signal(SIGPIPE, SIG_IGN);
  ASSERT_EQ(write(keys, bytes.data(), bytes.size()),
            static_cast<ssize_t>(bytes.size()));
}

bool LiveRun::read_until(const std::string& tail) {
  // The tail is compared before the first read, so output already in shown can satisfy it. The
  // limit applies to each wait, not to the whole call.
  while (shown.size() < tail.size() ||
         shown.compare(shown.size() - tail.size(), tail.size(), tail) != 0) {
    pollfd ready = {out, POLLIN, 0};
    if (poll(&ready, 1, kLiveWaitMs) <= 0) return false;
    char chunk[4096];
    const ssize_t n = read(out, chunk, sizeof chunk);
    if (n <= 0) return false;
    shown.append(chunk, static_cast<size_t>(n));
  }
  return true;
}

// This end blocks, and only the test reads the pipe, so bytes must fit in the room that is left.
void LiveRun::fill(const std::string& bytes) {
  ASSERT_EQ(write(out_writer, bytes.data(), bytes.size()),
            static_cast<ssize_t>(bytes.size()));
}

void LiveRun::close_writer() {
  close_fd(out_writer);
}

size_t LiveRun::capacity() const {
  const int bytes = fcntl(out, F_GETPIPE_SZ);
  return bytes < 0 ? 0 : static_cast<size_t>(bytes);
}

// Looks every 10 ms without reading anything, and wants exactly count bytes, not at least that
// many.
bool LiveRun::wait_unread(size_t count) const {
  for (int waited = 0; waited < kLiveWaitMs; waited += 10) {
    int unread = 0;
    if (ioctl(out, FIONREAD, &unread) == 0 &&
        static_cast<size_t>(unread) == count)
      return true;
    usleep(10000);
  }
  return false;
}

int LiveRun::stop(int signal_number) {
  // Comes first because the reading loop below ends only when no write end is left open.
  close_writer();
  kill(pid, signal_number);
  for (;;) {
    char chunk[4096];
    const ssize_t n = read(out, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    shown.append(chunk, static_cast<size_t>(n));
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Tells the destructor that the child is already reaped.
  pid = -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

HostRootTurn::HostRootTurn() {
  // A flock belongs to the open file, which a forked child shares. Close-on-exec keeps a converter
  // started meanwhile from holding the lock after the test closes it.
  fd = ::open("/tmp/pelkconv-tests-host-root.lock",
              O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  // Without the file (another user's, say) the test runs unguarded, as it
  // would alone.
  while (fd >= 0 && ::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
}

HostRootTurn::~HostRootTurn() {
  if (fd >= 0) ::close(fd);  // closing lets the next test go
}

TempDir::TempDir() {
  // An array, since mkdtemp writes the chosen name over the X's.
  char name[] = "/tmp/pelk-e2e-XXXXXX";
  if (mkdtemp(name) == nullptr)
    ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
  path = name;
}

TempDir::~TempDir() {
  // With an error code remove_all reports failure without throwing a filesystem error out of the
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

void write_file(const std::string& path, const std::string& bytes) {
  ASSERT_TRUE(test::write_file(path, bytes))
      << path << ": " << std::strerror(errno);
}

bool file_exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling link counts as existing.
  return lstat(path.c_str(), &st) == 0;
}

// The directory stays after the unmount. When it lies in a TempDir, declare that first, so that
// the disk is unmounted before the tree is removed.
SmallDisk::SmallDisk(const std::string& at, uint64_t bytes) : path(at) {
  std::filesystem::create_directory(path);
  const std::string options = "size=" + std::to_string(bytes);
  mounted = mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
  error = mounted ? 0 : errno;
}

SmallDisk::~SmallDisk() {
  // A plain umount fails while something on the disk is in use; MNT_DETACH takes it out of the
  // tree at once.
  if (mounted && umount(path.c_str()) != 0) umount2(path.c_str(), MNT_DETACH);
}

std::string SmallDisk::skip_reason() const {
  return std::string("cannot mount a tmpfs here (") + std::strerror(error) +
         "); the full-disk run needs root";
}

uint64_t page_size() {
  return static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

int make_installation(const std::string& description, const std::string& dir) {
  std::string error;
  // The qualification is needed: inside e2e the plain name finds this two-argument function and
  // hides the generator's.
  int rc = pelk::make_installation(description, dir, error);
  if (rc != 0) std::fprintf(stderr, "make_installation: %s\n", error.c_str());
  return rc;
}

}  // namespace pelk::e2e
