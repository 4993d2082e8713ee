#include "platform/os.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

// The address space the process has mapped, from /proc (read without allocating, so that
// the reading maps nothing); 0 when it cannot be read.
std::size_t mapped_bytes() {
  const int fd = open("/proc/self/statm", O_RDONLY);
  if (fd < 0) return 0;
  char text[128] = {};
  const ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  if (got <= 0) return 0;
  return std::strtoull(text, nullptr, 10) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// The pools' blocks: zero-filled and writable, aligned to huge pages where there is room,
// and still given near an address-space limit that leaves no room for the alignment.
TEST(Os, HugePageMemory) {
  constexpr std::size_t HUGE_PAGE = std::size_t{1} << 21;
  constexpr std::size_t BYTES = 6400000;
  // A size of no whole pages, as the node blocks have: the room mapped for the alignment
  // must go again all but the block's pages.
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t pages = (BYTES + page - 1) / page * page;
  constexpr int BLOCKS = 8;
  unsigned char* blocks[BLOCKS];
  const std::size_t mapped_before = mapped_bytes();
  for (unsigned char*& block : blocks) {
    block = static_cast<unsigned char*>(huge_page_memory(BYTES));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % HUGE_PAGE, 0u);
    EXPECT_EQ(block[0] | block[BYTES / 2] | block[BYTES - 1], 0);
    block[BYTES - 1] = 1;
  }
  const std::size_t mapped_with = mapped_bytes();
  for (unsigned char* block : blocks) release_huge_page_memory(block, BYTES);
  const std::size_t mapped_after = mapped_bytes();
  ASSERT_NE(mapped_before, 0u) << "no /proc/self/statm";
  EXPECT_LE(mapped_with, mapped_before + BLOCKS * pages + HUGE_PAGE / 8) << "the alignment's room stays mapped";
  EXPECT_LE(mapped_after + BLOCKS * pages, mapped_with + HUGE_PAGE / 8) << "a released block stays mapped";
  EXPECT_EQ(huge_page_memory(0), nullptr);

  if (std::getenv("TOVU_SANITIZED") && std::strcmp(std::getenv("TOVU_SANITIZED"), "1") == 0) {
    GTEST_SKIP() << "the sanitizers' shadow memory leaves no address-space limit to set";
  }
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Room for the block and half the alignment's.
    const std::size_t mapped = mapped_bytes();
    if (mapped == 0) _exit(2);
    const rlimit limit{mapped + BYTES + HUGE_PAGE / 2, mapped + BYTES + HUGE_PAGE / 2};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
    auto* near_limit = static_cast<unsigned char*>(huge_page_memory(BYTES));
    if (near_limit == nullptr) _exit(4);
    near_limit[0] = 1;
    near_limit[BYTES - 1] = 1;
    _exit(near_limit[BYTES / 2] == 0 ? 0 : 5);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no /proc, 3: no limit, 4: no block near the limit";
}

}  // namespace
}  // namespace tovu
