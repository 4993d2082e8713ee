// The program on a real terminal (a pseudo-terminal that is its controlling terminal):
// raw keys while it owns the terminal, the mode left alone when it does not, and the
// terminal handed back as it was on every way out.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Where the program runs: standard output piped (to a pager) and/or in a process group
// of its own that is not the terminal's foreground group (a shell's "&"; its output then
// goes into the pipe as well).
struct placement {
  bool output_piped = false;
  bool background = false;
};

bool same_mode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The program under a session leader that holds the terminal as its controlling terminal
// and stays in the foreground group, as a shell does. The leader reports the program's
// pid, then its wait status, a stop included (the stopped program is then killed).
struct pty_run {
  int master = -1;
  int slave = -1;
  int piped_fd = -1;
  int report = -1;
  pid_t leader = -1;
  pid_t pid = -1;
  std::string output;  // what the terminal showed
  std::string piped;   // what went into the pipe
  termios before{};
  int status = 0;
  bool ended = false;

  explicit pty_run(std::vector<std::string> args, placement where = {}) {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master);
    unlockpt(master);
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    tcgetattr(slave, &before);
    int out[2] = {-1, -1};
    if (where.output_piped || where.background) {
      EXPECT_EQ(pipe(out), 0);
    }
    int rep[2] = {-1, -1};
    EXPECT_EQ(pipe(rep), 0);

    // Everything the children use is made before the fork.
    args.insert(args.begin(), TOVU_BINARY);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text{"LC_ALL=C"};
    for (char** e = environ; *e; ++e) {
      if (std::strncmp(*e, "LC_ALL=", 7) != 0) env_text.emplace_back(*e);
    }
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    const int out_fd = where.output_piped || where.background ? out[1] : slave;
    const int err_fd = where.background ? out[1] : slave;

    leader = fork();
    if (leader == 0) {
      setsid();
      ioctl(slave, TIOCSCTTY, 0);
      std::signal(SIGINT, SIG_IGN);  // a ^C on the terminal reaches the whole foreground group
      const pid_t p = fork();
      if (p == 0) {
        if (where.background) setpgid(0, 0);
        dup2(slave, 0);
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        closefrom(3);
        if (chdir("/tmp") != 0) _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
      }
      if (where.background) setpgid(p, p);
      ssize_t w = write(rep[1], &p, sizeof p);
      int st = 0;
      while (waitpid(p, &st, WUNTRACED) < 0) {
      }
      if (WIFSTOPPED(st)) {
        kill(p, SIGKILL);
        waitpid(p, nullptr, 0);
      }
      w = write(rep[1], &st, sizeof st);
      (void)w;
      _exit(0);
    }
    close(rep[1]);
    if (out[1] >= 0) close(out[1]);
    report = rep[0];
    piped_fd = out[0];
    EXPECT_EQ(read(report, &pid, sizeof pid), static_cast<ssize_t>(sizeof pid));
  }

  ~pty_run() {
    if (!ended && pid > 0) {
      kill(pid, SIGKILL);
      wait_for([] { return false; }, 10000);
    }
    if (leader > 0) waitpid(leader, nullptr, 0);
    for (int fd : {master, slave, piped_fd, report}) {
      if (fd >= 0) close(fd);
    }
  }

  static void read_into(int fd, std::string& text) {
    char buf[4096];
    pollfd p{fd, POLLIN, 0};
    while (fd >= 0 && poll(&p, 1, 0) == 1 && (p.revents & POLLIN)) {
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, static_cast<std::size_t>(n));
    }
  }

  void drain() {
    read_into(master, output);
    read_into(piped_fd, piped);
    pollfd p{report, POLLIN, 0};
    if (!ended && poll(&p, 1, 0) == 1 && read(report, &status, sizeof status) == static_cast<ssize_t>(sizeof status)) {
      ended = true;
    }
  }

  // Reads on until `done` holds or the run has ended; whether `done` held.
  bool wait_for(const std::function<bool()>& done, int timeout_ms) {
    for (int waited = 0; waited < timeout_ms; waited += 10) {
      drain();
      if (done()) return true;
      if (ended) return false;
      usleep(10 * 1000);
    }
    return false;
  }

  // Waits for the end of the run; its wait status, or -1 when it did not end in time.
  int wait_end(int timeout_ms = 120000) {
    wait_for([] { return false; }, timeout_ms);
    drain();
    return ended ? status : -1;
  }

  int wait_exit() {
    const int st = wait_end(5000);
    return st != -1 && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }

  termios mode() const {
    termios t{};
    tcgetattr(slave, &t);
    return t;
  }
};

constexpr tcflag_t cooked = ECHO | ICANON | ISIG;

TEST(TerminalRestore, AfterACommandLineError) {
  pty_run run({"/Q"});
  ASSERT_EQ(run.before.c_lflag & cooked, cooked);
  EXPECT_EQ(run.wait_exit(), 1);
  EXPECT_TRUE(same_mode(run.mode(), run.before));
}

TEST(TerminalRestore, KeysAreRawWhileWaitingAndTheModeComesBack) {
  char name[] = "/tmp/tovu_pty_testXXXXXX";
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "?\n", 2), 2);  // a refused problem, then the pause of "/P"
  close(fd);
  pty_run run({name, "/P"});
  EXPECT_TRUE(run.wait_for([&] { return (run.mode().c_lflag & cooked) == 0; }, 5000))
      << "keys must arrive one by one, unechoed, ^C as a key";
  // Let the prompt appear, then press a key.
  EXPECT_TRUE(run.wait_for([&] { return run.output.find("...") != std::string::npos; }, 5000));
  usleep(50 * 1000);
  ASSERT_EQ(write(run.master, "x", 1), 1);
  EXPECT_EQ(run.wait_exit(), 1);
  EXPECT_TRUE(same_mode(run.mode(), run.before));
  std::remove(name);
}

// A way a long search meets its terminal and ends: typed on the terminal once the search
// runs, or a signal sent to the program then.
struct way_out {
  const char* name;
  placement where;
  const char* typed;
  int signal_number;
  int exit_code;  // the program's exit code, or -1 when `signal_number` ends it
};

// A ^C on a terminal the program does not own is the terminal's SIGINT; a key typed at a
// background run would stop it (SIGTTIN) if it were read.
const way_out ways_out[] = {
    {"PipedToAPager", {true, false}, "\x03", 0, 9},
    {"InTheBackground", {false, true}, "x", SIGTERM, -1},
    {"CtrlC", {}, "\x03", 0, 9},
    {"Sigterm", {}, nullptr, SIGTERM, -1},
    {"Sighup", {}, nullptr, SIGHUP, -1},
};

void PrintTo(const way_out& c, std::ostream* os) { *os << c.name; }

class TerminalWayOut : public testing::TestWithParam<way_out> {};

TEST_P(TerminalWayOut, LeavesTheTerminalAsItFoundIt) {
  const way_out& c = GetParam();
  const bool owned = !c.where.output_piped && !c.where.background;
  pty_run run({std::string(TOVU_TEST_DATA) + "/unit/data/lone_king.txt"}, c.where);
  // The status line before the search (in cp932: the locale is C).
  const std::string searching = "解析時間";
  ASSERT_TRUE(run.wait_for([&] { return (owned ? run.output : run.piped).find(searching) != std::string::npos; }, 60000))
      << (run.ended && WIFSTOPPED(run.status) ? "stopped by signal " + std::to_string(WSTOPSIG(run.status))
                                              : "the search did not start");
  usleep(300 * 1000);
  run.drain();
  const termios running = run.mode();
  if (owned) {
    EXPECT_EQ(running.c_lflag & cooked, 0u) << "keys must arrive one by one, unechoed, ^C as a key";
  } else {
    EXPECT_TRUE(same_mode(running, run.before)) << "the terminal's mode must stay the owner's";
  }
  if (c.typed) {
    ASSERT_EQ(write(run.master, c.typed, std::strlen(c.typed)), static_cast<ssize_t>(std::strlen(c.typed)));
  }
  if (c.signal_number) kill(run.pid, c.signal_number);

  const int st = run.wait_end();
  ASSERT_NE(st, -1) << "the run did not end";
  ASSERT_FALSE(WIFSTOPPED(st)) << "stopped by signal " << WSTOPSIG(st);
  if (c.exit_code >= 0) {
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == c.exit_code) << "wait status " << st;
  } else {
    EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == c.signal_number) << "wait status " << st;
  }
  EXPECT_TRUE(same_mode(run.mode(), run.before)) << "the terminal's mode must come back";
  if (owned) {
    const std::size_t hidden = run.output.rfind("\x1b[?25l");
    ASSERT_NE(hidden, std::string::npos) << "the cursor is hidden while the search runs";
    EXPECT_NE(run.output.find("\x1b[?25h", hidden), std::string::npos) << "the cursor must be shown again";
  } else {
    EXPECT_EQ(run.piped.find('\x1b'), std::string::npos) << "no escape sequence into a pipe";
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, TerminalWayOut, testing::ValuesIn(ways_out),
                         [](const testing::TestParamInfo<way_out>& info) { return std::string(info.param.name); });

}  // namespace
