// The program on a real terminal (a pseudo-terminal): raw keys while it runs, and the
// terminal handed back as it was on every way out.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct pty_run {
  int master = -1;
  int slave = -1;
  pid_t pid = -1;
  std::string output;
  tcflag_t lflag_before = 0;  // the terminal's mode before the program starts

  explicit pty_run(std::vector<std::string> args) {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master);
    unlockpt(master);
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    lflag_before = lflag();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    for (int fd = 0; fd <= 2; ++fd) posix_spawn_file_actions_adddup2(&fa, slave, fd);
    posix_spawn_file_actions_addchdir_np(&fa, "/tmp");
    args.insert(args.begin(), TOVU_BINARY);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn(&pid, TOVU_BINARY, &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
  }
  ~pty_run() {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
  void drain() {
    char buf[512];
    pollfd p{master, POLLIN, 0};
    while (poll(&p, 1, 0) == 1 && (p.revents & POLLIN)) {
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      output.append(buf, static_cast<std::size_t>(n));
    }
  }
  tcflag_t lflag() {
    termios t{};
    tcgetattr(slave, &t);
    return t.c_lflag;
  }
  // Waits for the run to end, reading its output meanwhile; the exit code or -1.
  int wait_exit() {
    for (int i = 0; i < 500; ++i) {
      drain();
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        drain();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      usleep(10 * 1000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
  }
};

constexpr tcflag_t cooked = ECHO | ICANON | ISIG;

TEST(TerminalRestore, AfterACommandLineError) {
  pty_run run({"/Q"});
  ASSERT_EQ(run.lflag_before & cooked, cooked);
  EXPECT_EQ(run.wait_exit(), 1);
  EXPECT_EQ(run.lflag() & cooked, cooked);
}

TEST(TerminalRestore, KeysAreRawWhileWaitingAndTheModeComesBack) {
  char name[] = "/tmp/tovu_pty_testXXXXXX";
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "?\n", 2), 2);  // a refused problem, then the pause of "/P"
  close(fd);
  pty_run run({name, "/P"});
  bool raw = false;
  for (int i = 0; i < 500 && !raw; ++i) {
    run.drain();
    raw = (run.lflag() & cooked) == 0;
    if (!raw) usleep(10 * 1000);
  }
  EXPECT_TRUE(raw) << "keys must arrive one by one, unechoed, ^C as a key";
  // Let the prompt appear, then press a key.
  for (int i = 0; i < 200 && run.output.find("...") == std::string::npos; ++i) {
    run.drain();
    usleep(10 * 1000);
  }
  usleep(50 * 1000);
  ASSERT_EQ(write(run.master, "x", 1), 1);
  EXPECT_EQ(run.wait_exit(), 1);
  EXPECT_EQ(run.lflag() & cooked, cooked);
  std::remove(name);
}

}  // namespace
