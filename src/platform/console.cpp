#include "platform/console.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace tovu {

console_handle console_in_handle = 0;
console_handle console_out_handle = 1;
console_handle console_err_handle = 2;

namespace {

termios saved_input_mode{};
// Both are read by the handler of SIGTERM and SIGHUP.
volatile std::sig_atomic_t input_mode_saved = 0;
volatile std::sig_atomic_t cursor_hidden = 0;

// Bytes read from the terminal while waiting for a cursor report; handed out as keys.
unsigned char pushback[64];
int pushback_count = 0;

[[noreturn]] void console_failure(const char* op, const char* call) {
  int err = errno;
  std::fflush(stdout);
  std::fprintf(stderr, "%s(): %s() error - %d\n", op, call, err);
  std::exit(6);
}

void ensure_std_fds_open() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      int nfd = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      if (nfd >= 0 && nfd != fd) {
        dup2(nfd, fd);
        close(nfd);
      }
    }
  }
}

// A terminal whose foreground process group is the program's: setting its mode or
// reading it from any other group stops the program (SIGTTOU, SIGTTIN).
bool foreground_terminal(int fd) {
  if (!isatty(fd)) return false;
  const pid_t group = tcgetpgrp(fd);
  return group != -1 && group == getpgrp();
}

bool owns_terminal() { return isatty(console_out_handle) && foreground_terminal(console_in_handle); }

// Keys are read from the terminal only in the raw mode the program set itself.
bool keys_from_terminal() { return input_mode_saved && foreground_terminal(console_in_handle); }

// The terminal mode and the cursor back as they were, with async-signal-safe calls only.
void restore_terminal_quietly() {
  if (cursor_hidden) {
    cursor_hidden = 0;
    if (isatty(console_out_handle)) {
      ssize_t ignored = write(console_out_handle, "\x1b[?25h", 6);
      (void)ignored;
    }
  }
  if (input_mode_saved && foreground_terminal(console_in_handle)) {
    tcsetattr(console_in_handle, TCSANOW, &saved_input_mode);
  }
}

// SIGTERM and SIGHUP end the program as they would without a handler, after the terminal
// is handed back.
extern "C" void end_on_signal(int signal_number) {
  restore_terminal_quietly();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

void restore_on_signals() {
  for (int signal_number : {SIGTERM, SIGHUP}) {
    struct sigaction old {};
    // A signal ignored from the start (nohup) stays ignored.
    if (sigaction(signal_number, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_handler = end_on_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(signal_number, &sa, nullptr);
  }
}

FILE* stream_of(console_handle h) { return h == console_err_handle ? stderr : stdout; }

void write_seq(console_handle h, const char* seq) {
  FILE* f = stream_of(h);
  std::fputs(seq, f);
  std::fflush(f);
}

struct screen_info {
  int columns, rows;
};

bool read_screen_info(console_handle h, screen_info* si) {
  winsize ws{};
  if (ioctl(h, TIOCGWINSZ, &ws) != 0) return false;
  si->columns = ws.ws_col ? ws.ws_col : 80;
  si->rows = ws.ws_row ? ws.ws_row : 25;
  return true;
}

// Cursor report through the terminal's device status query.
bool query_cursor(console_handle h, int* row, int* column) {
  if (!keys_from_terminal()) return false;
  std::fflush(stream_of(h));
  if (write(h, "\x1b[6n", 4) != 4) return false;
  char buf[32];
  int n = 0;
  bool in_report = false;
  for (;;) {
    pollfd p{console_in_handle, POLLIN, 0};
    int r = poll(&p, 1, 500);
    if (r <= 0) return false;
    unsigned char c;
    if (read(console_in_handle, &c, 1) != 1) return false;
    if (!in_report) {
      if (c == 0x1b) {
        in_report = true;
        n = 0;
      } else if (pushback_count < static_cast<int>(sizeof pushback)) {
        pushback[pushback_count++] = c;
      }
      continue;
    }
    if (n < static_cast<int>(sizeof buf) - 1) buf[n++] = static_cast<char>(c);
    if (c == 'R') break;
  }
  buf[n] = 0;
  int r = 0, col = 0;
  if (std::sscanf(buf, "[%d;%dR", &r, &col) != 2) return false;
  *row = r;
  *column = col;
  return true;
}

}  // namespace

void restore_terminal() {
  std::fflush(stdout);
  restore_terminal_quietly();
}

bool console_is_terminal(console_handle h) { return isatty(h) == 1; }

int console_columns(console_handle h) {
  winsize ws{};
  if (!isatty(h) || ioctl(h, TIOCGWINSZ, &ws) != 0) return 0;
  return ws.ws_col;
}

void init_console_win32() {
  ensure_std_fds_open();
  restore_on_signals();
  if (!owns_terminal()) return;
  if (tcgetattr(console_in_handle, &saved_input_mode) != 0) {
    console_failure("init_console_win32", "GetConsoleMode");
  }
  input_mode_saved = 1;
  std::atexit(restore_terminal);
  termios raw = saved_input_mode;
  // Keys one by one, unechoed; ^C and ^Q arrive as key codes 3 and 17, Enter as 13.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(console_in_handle, TCSANOW, &raw) != 0) {
    console_failure("set_console_win32", "SetConsoleMode");
  }
}

void reset_console_win32() {
  if (!input_mode_saved || !foreground_terminal(console_in_handle)) return;
  if (tcsetattr(console_in_handle, TCSANOW, &saved_input_mode) != 0) {
    console_failure("reset_console_win32", "SetConsoleMode");
  }
}

// The cursor is hidden only on a terminal the program runs in the foreground of.
static void set_cursor_visible(console_handle h, bool visible) {
  if (!isatty(h) || (!visible && !foreground_terminal(h))) return;
  screen_info si;
  if (!read_screen_info(h, &si)) console_failure("cursor_on_win32", "GetConsoleCursorInfo");
  write_seq(h, visible ? "\x1b[?25h" : "\x1b[?25l");
  cursor_hidden = !visible;
}

void cursor_off_win32(console_handle h) { set_cursor_visible(h, false); }
void cursor_on_win32(console_handle h) { set_cursor_visible(h, true); }

void locate_win32(console_handle h, int row, int column) {
  if (!isatty(h)) return;
  char seq[32];
  std::snprintf(seq, sizeof seq, "\x1b[%d;%dH", row < 1 ? 1 : row, column < 1 ? 1 : column);
  write_seq(h, seq);
}

int get_cursor_position_win32(console_handle h, int* row, int* column) {
  int r = 1, c = 1;
  if (isatty(h) && keys_from_terminal() && !query_cursor(h, &r, &c)) {
    console_failure("get_cursor_position_win32", "GetConsoleScreenBufferInfo");
  }
  if (row) *row = r;
  if (column) *column = c;
  return r;
}

void carriage_return_win32(console_handle h) {
  if (!isatty(h)) return;
  screen_info si;
  if (!read_screen_info(h, &si)) console_failure("carriage_return_win32", "GetConsoleScreenBufferInfo");
  write_seq(h, "\r");
}

static void erase(console_handle h, const char* op, const char* seq) {
  if (!isatty(h)) return;
  screen_info si;
  if (!read_screen_info(h, &si)) console_failure(op, "GetConsoleScreenBufferInfo");
  write_seq(h, seq);
}

// The terminal's buffer is its window, so a window's height from the cursor row and
// the rest of the buffer both end at the bottom of the screen.
void clear_line_win32(console_handle h) { erase(h, "clear_line_win32", "\r\x1b[2K"); }
void erase_eof_win32(console_handle h) { erase(h, "erase_eof_win32", "\x1b[K"); }
void erase_eos_win32(console_handle h) { erase(h, "erase_eos_win32", "\r\x1b[J"); }
void erase_csb_win32(console_handle h) { erase(h, "erase_csb_win32", "\r\x1b[J"); }

bool key_pending() {
  if (pushback_count > 0) return true;
  if (isatty(console_in_handle) && !keys_from_terminal()) return false;
  pollfd p{console_in_handle, POLLIN, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

int read_key() {
  if (pushback_count > 0) {
    int c = pushback[0];
    std::memmove(pushback, pushback + 1, static_cast<size_t>(--pushback_count));
    return c;
  }
  // Never wait on a stream that is not a terminal (CI and pipes get only the keys waiting
  // there), nor read a terminal the program does not own.
  if (isatty(console_in_handle) ? !keys_from_terminal() : !key_pending()) return -1;
  unsigned char c;
  for (;;) {
    ssize_t n = read(console_in_handle, &c, 1);
    if (n == 1) return c;
    if (n < 0 && errno == EINTR) continue;
    return -1;
  }
}

int read_key_echo() {
  int c = read_key();
  if (c >= 0x20 && c < 0x7f) {
    std::fputc(c, stdout);
    std::fflush(stdout);
  }
  return c;
}

void drain_pending_keys() {
  while (key_pending()) {
    if (read_key() < 0) break;
  }
}

}  // namespace tovu
