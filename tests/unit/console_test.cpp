#include "platform/console.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace tovu {
namespace {

// On a stream that is not a terminal every console operation succeeds and writes nothing.
TEST(ConsoleLayer, EveryOperationIsAQuietNoOpOffATerminal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  console_handle h = fds[1];
  cursor_off_win32(h);
  cursor_on_win32(h);
  locate_win32(h, 3, 4);
  int row = 0, column = 0;
  EXPECT_EQ(get_cursor_position_win32(h, &row, &column), 1);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(column, 1);
  carriage_return_win32(h);
  clear_line_win32(h);
  erase_eof_win32(h);
  erase_eos_win32(h);
  erase_csb_win32(h);
  close(fds[1]);
  char c;
  EXPECT_EQ(read(fds[0], &c, 1), 0) << "nothing may be written";
  close(fds[0]);
}

// Keys never block off a terminal: nothing waiting means no key.
TEST(ConsoleLayer, KeyReadsDoNotWaitOffATerminal) {
  int saved = dup(0);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  dup2(fds[0], 0);
  EXPECT_FALSE(key_pending());
  EXPECT_EQ(read_key(), -1);
  ASSERT_EQ(write(fds[1], "ab", 2), 2);
  EXPECT_TRUE(key_pending());
  EXPECT_EQ(read_key(), 'a');
  drain_pending_keys();
  EXPECT_FALSE(key_pending());
  dup2(saved, 0);
  close(saved);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace tovu
