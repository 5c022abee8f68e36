// The POSIX console: both output channels on standard output, keys from
// standard input, with the terminal in raw mode from the first key read on
// and its modes put back at every exit, also by a fatal signal or by the
// terminal's quit key at a prompt.
#include "platform/posix_console.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace pelk::posix {

namespace {

// ---- Console output ----

// Output goes out at every line end (CR LF), before every key read and at
// exit, so a long step shows its lines as it goes and a fatal signal loses
// none of them.
constexpr int kOutputBufferSize = 4096;
uint8_t output_buffer[kOutputBufferSize];
// What the fatal-signal handler may write: the first output_used bytes, each
// stored before it is counted, unless a flush is under way.
volatile sig_atomic_t output_used = 0;
volatile sig_atomic_t flushing = 0;
bool after_carriage_return = false;

// The first failure of a write to standard output, 0 while there was none.
int output_error = 0;

void write_all(int fd, const void* data, size_t count) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (count > 0) {
    const ssize_t written = ::write(fd, p, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (fd == STDOUT_FILENO && output_error == 0)
        output_error = written < 0 ? errno : EIO;
      return;
    }
    p += written;
    count -= static_cast<size_t>(written);
  }
}

void flush_output() {
  flushing = 1;
  write_all(STDOUT_FILENO, output_buffer, static_cast<size_t>(output_used));
  output_used = 0;
  flushing = 0;
}

// How long the fatal-signal path waits for standard output to take what is
// pending: a pipe that nobody reads must not keep the program from ending.
constexpr int kPendingOutputWaitMs = 100;

// Async-signal-safe: poll and write only, each write small enough to go
// into a pipe whole once poll has found room.
void write_pending_output() {
  // A signal on the way back from a write that the reader has already seen
  // would show those bytes twice; a flush under way counts as done.
  if (flushing) return;
  sig_atomic_t from = 0;
  const sig_atomic_t to = output_used;
  while (from < to) {
    pollfd room = {STDOUT_FILENO, POLLOUT, 0};
    if (poll(&room, 1, kPendingOutputWaitMs) <= 0) return;
    size_t count = static_cast<size_t>(to - from);
    if (count > PIPE_BUF) count = PIPE_BUF;
    const ssize_t written = ::write(STDOUT_FILENO, output_buffer + from, count);
    if (written <= 0) return;
    from = from + static_cast<sig_atomic_t>(written);
  }
}

// ---- Terminal modes ----

// The operator's modes, restored at exit and by the fatal-signal handler.
termios original_modes;
volatile sig_atomic_t modes_saved = 0;
termios working_modes;  // raw, signal keys on
bool terminal_checked = false;
bool input_is_terminal = false;
cc_t quit_key = _POSIX_VDISABLE;  // the terminal's, read as a key at a prompt

void restore_terminal() {
  if (modes_saved) tcsetattr(STDIN_FILENO, TCSANOW, &original_modes);
}

extern "C" void on_fatal_signal(int signal_number) {
  write_pending_output();
  restore_terminal();
  // SA_RESETHAND has put back the default action; the raised signal is
  // delivered with it as soon as this handler returns.
  raise(signal_number);
}

void catch_fatal_signals() {
  const int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  for (int signal_number : kSignals) {
    struct sigaction previous;
    if (sigaction(signal_number, nullptr, &previous) != 0) continue;
    if (previous.sa_handler == SIG_IGN) continue;  // e.g. started under nohup
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = on_fatal_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(signal_number, &action, nullptr);
  }
}

// Runs once, at the first key read: catches the fatal signals, whatever the
// input, so that they write out pending output; then looks whether input is
// a terminal, and if so saves the operator's modes, works out the raw modes
// that every key read then sets (set_awaiting_key) and arranges for the saved
// ones to come back at every exit. Keys typed ahead while the program works
// must be neither echoed nor held back, so the raw modes last from here until
// exit.
void prepare_terminal() {
  terminal_checked = true;
  catch_fatal_signals();
  if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &original_modes) != 0)
    return;
  input_is_terminal = true;
  quit_key = original_modes.c_cc[VQUIT];
  working_modes = original_modes;
  working_modes.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
  working_modes.c_lflag &= ~(ECHO | ICANON | IEXTEN);
  working_modes.c_lflag |= ISIG;
  // The program cannot put its modes back after a stop, so there is none.
  working_modes.c_cc[VSUSP] = _POSIX_VDISABLE;
#ifdef VDSUSP
  working_modes.c_cc[VDSUSP] = _POSIX_VDISABLE;
#endif
  working_modes.c_cc[VMIN] = 1;
  working_modes.c_cc[VTIME] = 0;
  modes_saved = 1;
  std::atexit(restore_terminal);
}

// While a key is awaited Ctrl-C is an editing key; otherwise it ends the
// program.
void set_awaiting_key(bool awaiting) {
  termios modes = working_modes;
  if (awaiting) modes.c_lflag &= ~ISIG;
  tcsetattr(STDIN_FILENO, TCSANOW, &modes);
}

// ---- Key input ----

constexpr int kEscapeWaitMs = 50;  // a lone ESC has no byte behind it by then
bool input_ended = false;
int pending_key = -1;  // read behind an ESC that began no key sequence

int read_byte() {
  uint8_t byte;
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
    if (got == 1) return byte;
    if (got < 0 && errno == EINTR) continue;
    input_ended = true;
    return -1;
  }
}

// The next byte of a key sequence, or -1 when none follows in time.
int sequence_byte() {
  pollfd waiting = {STDIN_FILENO, POLLIN, 0};
  int ready;
  do {
    ready = poll(&waiting, 1, kEscapeWaitMs);
  } while (ready < 0 && errno == EINTR);
  return ready > 0 ? read_byte() : -1;
}

int arrow_or_other(int final_byte, bool plain) {
  if (plain && final_byte == 'C') return kKeyRecallOne;  // right arrow
  if (plain && final_byte == 'D') return kKeyEraseOne;   // left arrow
  return kKeyUnknown;
}

// ESC [ parameters and intermediates, then a final byte.
int decode_csi() {
  int byte = sequence_byte();
  if (byte == '[') {  // the Linux console's function keys, ESC [ [ A
    sequence_byte();
    return kKeyUnknown;
  }
  bool plain = true;
  while (byte >= 0x20 && byte <= 0x3F) {
    plain = false;
    byte = sequence_byte();
  }
  if (byte >= 0 && (byte < 0x40 || byte > 0x7E)) pending_key = byte;
  return arrow_or_other(byte, plain);
}

// Cursor and function keys arrive as one code kKeyUnknown, except the two
// arrows that the line editor understands; a lone ESC is ESC.
int decode_escape() {
  const int byte = sequence_byte();
  if (byte == '[') return decode_csi();
  if (byte == 'O') return arrow_or_other(sequence_byte(), true);
  if (byte >= 0) pending_key = byte;
  return 27;
}

bool is_quit_key(int key) {
  return quit_key != _POSIX_VDISABLE && key == quit_key;
}

// The quit key typed at a prompt ends the program as the break key ends it
// while the program works: by SIGINT, with the terminal as it was.
[[noreturn]] void quit_at_prompt() {
  write_all(STDOUT_FILENO, "\r\n", 2);
  restore_terminal();
  signal(SIGINT, SIG_DFL);
  sigset_t only_interrupt;
  sigemptyset(&only_interrupt);
  sigaddset(&only_interrupt, SIGINT);
  sigprocmask(SIG_UNBLOCK, &only_interrupt, nullptr);
  raise(SIGINT);
  _exit(128 + SIGINT);  // SIGINT could not end it
}

}  // namespace

int key_in(Platform*) {
  flush_output();
  int key = pending_key;
  if (key >= 0) {
    pending_key = -1;
  } else {
    if (input_ended) return -1;
    if (!terminal_checked) prepare_terminal();
    if (!input_is_terminal) return read_byte();
    set_awaiting_key(true);
    key = read_byte();
    if (key == 27) key = decode_escape();
    set_awaiting_key(false);
  }
  if (is_quit_key(key)) quit_at_prompt();
  return key;
}

void console_out(Platform*, uint8_t ch, bool) {
  // The break key acts through the terminal's signal keys, which are on
  // whenever no key is awaited; nothing to look for here.
  if (output_used == kOutputBufferSize) flush_output();
  output_buffer[output_used] = ch;
  output_used = output_used + 1;
  if (ch == '\n' && after_carriage_return) flush_output();
  after_carriage_return = ch == '\r';
}

void error_out(Platform*, const char* text) {
  flush_output();  // keeps the two channels in order on one screen
  write_all(STDERR_FILENO, text, std::strlen(text));
}

int console_flush() {
  flush_output();
  return output_error;
}

void console_exit() {
  flush_output();
  restore_terminal();
}

}  // namespace pelk::posix
