// Benchmarks: a problem read and set up as the program does, its printed header sent to
// /dev/null so that only the benchmark's own lines reach standard output.
#pragma once

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

#include "run/arrange.h"

namespace tovu {

inline int arrange_quietly(FILE* f) {
  std::fflush(stdout);
  const int saved_stdout = dup(1);
  const int null_fd = open("/dev/null", O_WRONLY);
  if (null_fd >= 0) dup2(null_fd, 1);
  const int r = arrange_problem(f);
  std::fflush(stdout);
  if (saved_stdout >= 0) dup2(saved_stdout, 1);
  if (null_fd >= 0) close(null_fd);
  if (saved_stdout >= 0) close(saved_stdout);
  return r;
}

}  // namespace tovu
