#include "platform/os.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

namespace tovu {
namespace {

// What a problem file may be: input whose reading ends.
TEST(Os, InputThatReadsToAnEnd) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  int sockets[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  const struct {
    const char* what;
    int fd;
    bool ends;
  } cases[] = {
      {"regular file", fileno(file), true},
      {"pipe", fds[0], true},
      {"socket", sockets[0], true},
      {"directory", open("/tmp", O_RDONLY | O_DIRECTORY), false},
      {"endless device", open("/dev/zero", O_RDONLY), false},
      {"closed descriptor", -1, false},
  };
  for (const auto& c : cases) EXPECT_EQ(reads_to_an_end(c.fd), c.ends) << c.what;
  for (const auto& c : cases) {
    if (c.fd >= 0 && c.fd != fileno(file)) close(c.fd);
  }
  std::fclose(file);
  close(fds[1]);
  close(sockets[1]);
}

}  // namespace
}  // namespace tovu
